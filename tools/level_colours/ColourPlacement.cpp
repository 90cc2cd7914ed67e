/*
 * Reorders a level's lines so that those in contact get palette colours far apart. Throughout, a
 * line's position in the stage is also its colour index, so choosing colours means choosing a
 * permutation. The constructor tabulates the distances between palette colours, and FindContacts
 * derives from the cells which lines touch or lie near each other. Place sorts the lines, seeds a
 * generator from their cells and the caller's seed, lets Search find a permutation, and moves each
 * line to the position of its colour.
 */
#include "ColourPlacement.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "board/HexGrid.h"
#include "platform/Random.h"

namespace {

// Starting value of the minimum searches, and so their result when no two lines touch.
constexpr double kNoContact = 1000.0;
// Weight of a near pair against a touching one.
constexpr double kNearWeight = 0.15;
// Steepness of the penalty: a touching pair at distance d costs exp(-d / kScale), so
// the closest pairs dominate and a far pair costs next to nothing.
constexpr double kScale = 2.5;
constexpr int kRestarts = 4;

// The SplitMix64 step. Unsigned arithmetic wraps, and each operation can be undone, so different
// inputs always give different outputs.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A line's cells read from its smaller end, so a line and its reverse sort together.
std::vector<std::int32_t> Oriented(const Line& line) {
    auto cells = line.line;
    // A line stored as 5, 4, 3 is read as 3, 4, 5. Only this copy is turned; the line keeps its
    // direction.
    if (!cells.empty() && cells.front() > cells.back()) {
        std::reverse(cells.begin(), cells.end());
    }
    return cells;
}

// Colour assignment search over one level: colour[line] is a palette index < line count.
class Search {
public:
    // Each contact is entered under both of its lines, so the energy of one line can be summed
    // without scanning all pairs. The touching pairs are also kept once each for SmallestTouching.
    Search(const std::vector<std::vector<double>>& distance, const ColourPlacement::Contacts& contacts, int lines)
        : distance_(distance), lines_(lines), links_(static_cast<std::size_t>(lines)) {
        for (const auto& [a, b] : contacts.touching) {
            links_[static_cast<std::size_t>(a)].push_back({b, 1.0});
            links_[static_cast<std::size_t>(b)].push_back({a, 1.0});
            touching_.emplace_back(a, b);
        }
        for (const auto& [a, b] : contacts.near) {
            links_[static_cast<std::size_t>(a)].push_back({b, kNearWeight});
            links_[static_cast<std::size_t>(b)].push_back({a, kNearWeight});
        }
    }

    // Simulated annealing over swaps of two lines' colours from a random start, then a
    // greedy pass; the best of a few restarts by (smallest touching distance, energy).
    std::vector<int> Run(platform::Random& random) {
        std::vector<int> best;
        // Below any real distance, so the first restart is always accepted and the result is never
        // left empty when there are lines.
        double bestMin = -1;
        double bestEnergy = 0;
        for (int restart = 0; restart < kRestarts; ++restart) {
            std::vector<int> colour(static_cast<std::size_t>(lines_));
            // Colours start as 0 to lines_ - 1 and are only ever swapped from here on, so they
            // stay a permutation. Place relies on this to fill every position once.
            std::iota(colour.begin(), colour.end(), 0);
            for (int i = lines_ - 1; i > 0; --i) {
                std::swap(colour[static_cast<std::size_t>(i)],
                          colour[static_cast<std::size_t>(random.Range(0, i))]);
            }
            Anneal(colour, random);
            Polish(colour);
            const double smallest = SmallestTouching(colour);
            const double energy = Energy(colour);
            // The smallest touching distance decides first: 12.0 with energy 0.9 beats 11.5 with
            // energy 0.2. Within 1e-9 the distances count as equal and the lower energy wins.
            if (smallest > bestMin + 1e-9 || (std::abs(smallest - bestMin) <= 1e-9 && energy < bestEnergy)) {
                best = colour;
                bestMin = smallest;
                bestEnergy = energy;
            }
        }
        return best;
    }

private:
    struct Link {
        int other;
        double weight;
    };

    // Takes two colours, not two lines. Distance 5 costs exp(-2), about 0.135, and distance 10
    // costs exp(-4), about 0.018.
    [[nodiscard]] double Penalty(int a, int b) const {
        return std::exp(-distance_[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] / kScale);
    }

    // The energy of the links of `line` when it has colour `c` (other lines as given).
    [[nodiscard]] double LineEnergy(const std::vector<int>& colour, int line, int c, int skip) const {
        double e = 0;
        for (const Link& link : links_[static_cast<std::size_t>(line)]) {
            if (link.other != skip) {
                e += link.weight * Penalty(c, colour[static_cast<std::size_t>(link.other)]);
            }
        }
        return e;
    }

    // The energy change if a and b exchanged colours, negative for an improvement. It reads only
    // the links of these two lines and leaves the assignment untouched, so trying a swap is cheap.
    [[nodiscard]] double SwapDelta(const std::vector<int>& colour, int a, int b) const {
        const int ca = colour[static_cast<std::size_t>(a)];
        const int cb = colour[static_cast<std::size_t>(b)];
        // The link between a and b (if any) keeps its two colours, so it is left out.
        return LineEnergy(colour, a, cb, b) + LineEnergy(colour, b, ca, a) - LineEnergy(colour, a, ca, b) -
               LineEnergy(colour, b, cb, a);
    }

    // Every link is met from both of its ends, hence the half. The skip value -1 matches no line,
    // so nothing is left out.
    [[nodiscard]] double Energy(const std::vector<int>& colour) const {
        double e = 0;
        for (int line = 0; line < lines_; ++line) {
            e += LineEnergy(colour, line, colour[static_cast<std::size_t>(line)], -1);
        }
        return e / 2;
    }

    // Near pairs do not count here; they influence the result only through the energy.
    [[nodiscard]] double SmallestTouching(const std::vector<int>& colour) const {
        double smallest = kNoContact;
        for (const auto& [a, b] : touching_) {
            smallest = std::min(smallest, distance_[static_cast<std::size_t>(colour[static_cast<std::size_t>(a)])]
                                                   [static_cast<std::size_t>(colour[static_cast<std::size_t>(b)])]);
        }
        return smallest;
    }

    void Anneal(std::vector<int>& colour, platform::Random& random) const {
        // With fewer than two lines there is no pair to draw, and the range for b below would be
        // empty or negative.
        if (lines_ < 2) {
            return;
        }
        const int steps = 1500 * lines_;
        const double startTemperature = 0.05;
        const double endTemperature = 0.0005;
        for (int step = 0; step < steps; ++step) {
            // Cools geometrically: 0.05 at the first step, 0.005 halfway, close to 0.0005 at the
            // end.
            const double t =
                startTemperature * std::pow(endTemperature / startTemperature, static_cast<double>(step) / steps);
            const int a = random.Range(0, lines_ - 1);
            // Draws b from one value fewer and shifts it past a, so the two always differ. With 4
            // lines and a = 1, the draws 0, 1, 2 become 0, 2, 3.
            int b = random.Range(0, lines_ - 2);
            b += b >= a ? 1 : 0;
            const double delta = SwapDelta(colour, a, b);
            // A swap that is worse by 0.01 passes with probability 0.82 at temperature 0.05 and
            // almost never at 0.0005. No random value is drawn when delta is not positive, so
            // changing this condition's order changes the results for a given seed.
            if (delta <= 0 || static_cast<double>(random.Value()) < std::exp(-delta / t)) {
                std::swap(colour[static_cast<std::size_t>(a)], colour[static_cast<std::size_t>(b)]);
            }
        }
    }

    // Takes every swap that lowers the energy until none does.
    void Polish(std::vector<int>& colour) const {
        bool improved = true;
        while (improved) {
            improved = false;
            for (int a = 0; a < lines_; ++a) {
                for (int b = a + 1; b < lines_; ++b) {
                    // The small margin stops rounding noise from passing as an improvement, which
                    // could swap the same pair back and forth without end.
                    if (SwapDelta(colour, a, b) < -1e-12) {
                        std::swap(colour[static_cast<std::size_t>(a)], colour[static_cast<std::size_t>(b)]);
                        improved = true;
                    }
                }
            }
        }
    }

    // A reference to the caller's table, which must outlive the search.
    const std::vector<std::vector<double>>& distance_;
    int lines_;
    std::vector<std::vector<Link>> links_;
    std::vector<std::pair<int, int>> touching_;
};

}  // namespace

ColourPlacement::ColourPlacement(const std::vector<ColourVision::Rgb>& palette) {
    distance_.assign(palette.size(), std::vector<double>(palette.size(), 0.0));
    for (std::size_t a = 0; a < palette.size(); ++a) {
        for (std::size_t b = a + 1; b < palette.size(); ++b) {
            distance_[a][b] = distance_[b][a] = ColourVision::WorstDistance(palette[a], palette[b]);
        }
    }
}

ColourPlacement::Contacts ColourPlacement::FindContacts(const Stage& stage) {
    const int n = stage.boardSize;
    // -1 marks cells that no line covers, such as holes.
    std::vector<int> owner(static_cast<std::size_t>(n * n), -1);
    for (std::size_t p = 0; p < stage.lines.size(); ++p) {
        for (std::int32_t c : stage.lines[p].line) {
            owner[static_cast<std::size_t>(c)] = static_cast<int>(p);
        }
    }
    // Pairs are stored smaller index first, so a contact seen from both sides is kept once. The
    // sorted sets also give the contacts a fixed order.
    std::set<std::pair<int, int>> touching;
    std::set<std::pair<int, int>> near;
    for (int c = 0; c < n * n; ++c) {
        const int a = owner[static_cast<std::size_t>(c)];
        const auto neighbours = HexGrid::Neighbours(c, n);
        for (std::int32_t d : neighbours) {
            const int b = owner[static_cast<std::size_t>(d)];
            if (a >= 0 && b >= 0 && a != b) {
                touching.emplace(std::min(a, b), std::max(a, b));
            }
        }
        // Lines on two neighbours of one cell (of any line, or a hole) are near.
        for (std::size_t i = 0; i < neighbours.size(); ++i) {
            for (std::size_t j = i + 1; j < neighbours.size(); ++j) {
                const int x = owner[static_cast<std::size_t>(neighbours[i])];
                const int y = owner[static_cast<std::size_t>(neighbours[j])];
                if (x >= 0 && y >= 0 && x != y) {
                    near.emplace(std::min(x, y), std::max(x, y));
                }
            }
        }
    }
    Contacts contacts;
    contacts.touching.assign(touching.begin(), touching.end());
    for (const auto& pair : near) {
        // The neighbours of one cell may themselves be adjacent, so near can hold pairs that
        // touch; those keep only their touching entry.
        if (touching.count(pair) == 0) {
            contacts.near.push_back(pair);
        }
    }
    return contacts;
}

Stage ColourPlacement::Place(const Stage& stage, std::uint64_t seed) const {
    // Canonical order first, so the result depends only on the set of lines and the seed.
    Stage canonical = stage;
    std::stable_sort(canonical.lines.begin(), canonical.lines.end(),
                     [](const Line& a, const Line& b) { return Oriented(a) < Oriented(b); });
    std::uint64_t hash = 1469598103934665603ULL;
    for (const Line& line : canonical.lines) {
        for (std::int32_t c : Oriented(line)) {
            hash = (hash ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(c))) * 1099511628211ULL;
        }
        hash = (hash ^ 0xFFFFFFFFULL) * 1099511628211ULL;
    }
    platform::SeededRandom random(Mix(seed ^ Mix(hash)));
    const int lines = static_cast<int>(canonical.lines.size());
    // The contacts must come from the canonical stage, because the search's line numbers are
    // positions in it.
    Search search(distance_, FindContacts(canonical), lines);
    const std::vector<int> colour = search.Run(random);
    Stage placed = canonical;
    for (int line = 0; line < lines; ++line) {
        // With colours 2, 0, 1 the first canonical line moves to position 2 and the second to
        // position 0.
        placed.lines[static_cast<std::size_t>(colour[static_cast<std::size_t>(line)])] =
            canonical.lines[static_cast<std::size_t>(line)];
    }
    return placed;
}

// Uses line positions directly as palette indices, so the stage may not have more lines than the
// palette has colours.
double ColourPlacement::SmallestTouchingDistance(const Stage& stage) const {
    double smallest = kNoContact;
    for (const auto& [a, b] : FindContacts(stage).touching) {
        smallest = std::min(smallest, distance_[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]);
    }
    return smallest;
}
