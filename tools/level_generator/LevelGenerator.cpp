/*
 * Builds a level by drawing whole layouts from one random stream until one passes, and gives up
 * after 40. An attempt sets holes, covers the other cells with paths, cuts paths until the solver
 * finds no second solution, then joins paths again as long as that stays true. The steps hand the
 * layout on through hole_ and paths_ and depend on their order: Cover reads the holes and may add
 * some, and Join must start from a unique level. Since the choices share one stream, adding,
 * dropping or moving a single draw changes the levels that a seed gives.
 */
#include "LevelGenerator.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "StageSolver.h"
#include "board/HexGrid.h"
#include "platform/Random.h"
#include "shell/QeMisc.h"

namespace {

using Path = std::vector<std::int32_t>;

// The generator's budgets and effort figures belong to this encoding; another one
// would make the same seed give other levels.
constexpr StageSolver::Method kMethod = StageSolver::Method::RankedLoops;

// Holds the working state of one Generate call. The neighbour table is built once, as the board
// size is fixed; holes and paths are overwritten by each attempt.
class Builder {
public:
    Builder(const LevelGenerator::Options& options)
        : options_(options), n_(options.boardSize), random_(options.seed) {
        // Filled in cell order, so neighbours_[c] belongs to cell c. A cell's number is its column
        // plus its row times n_.
        for (int c = 0; c < n_ * n_; ++c) {
            neighbours_.push_back(HexGrid::Neighbours(c, n_));
        }
    }

    std::optional<LevelGenerator::Level> Run() {
        // The random stream is not restarted between attempts, so each one works with fresh draws
        // and the result still depends on the seed alone.
        for (int attempt = 0; attempt < 40; ++attempt) {
            auto level = Attempt();
            if (level) {
                return level;
            }
        }
        return std::nullopt;
    }

private:
    // A random index from 0 to count - 1; count must be at least 1.
    int Pick(int count) { return random_.Range(0, count - 1); }

    // Holes that shape the board on some levels; the open cells stay connected.
    void PlaceHoles() {
        hole_.assign(static_cast<std::size_t>(n_ * n_), false);
        // The percentage of boards that try for holes: 25 on 5x5, 40 on larger ones.
        const int chance = n_ == 5 ? 25 : 40;
        if (random_.Range(1, 100) > chance) {
            return;
        }
        // Draws shapes until one fits. After 20 misfits the board stays without holes, which is a
        // valid outcome and not a failed attempt.
        for (int tries = 0; tries < 20; ++tries) {
            std::vector<bool> hole(static_cast<std::size_t>(n_ * n_), false);
            const int kind = random_.Range(0, 3);
            // At most a ninth of the cells: 2 on 5x5, 4 on 6x6, 9 on 9x9. Cut corners mark at
            // least 4 cells, so on 5x5 that shape is always drawn again.
            const int cap = std::max(1, n_ * n_ / 9);
            auto mark = [&](int r, int c) {
                // Positions off the board are ignored and a cell may be marked twice, so the holes
                // are counted from the mask below and not from the calls.
                if (r >= 0 && r < n_ && c >= 0 && c < n_) {
                    hole[static_cast<std::size_t>(c + r * n_)] = true;
                }
            };
            if (kind == 0) {  // mirrored pairs
                const int k = random_.Range(1, std::max(1, n_ / 2));
                for (int i = 0; i < k; ++i) {
                    const int r = Pick(n_);
                    const int c = Pick(n_);
                    mark(r, c);
                    mark(r, n_ - 1 - c);
                }
            } else if (kind == 1) {  // a block in the middle
                const int mid = n_ / 2;
                // Half extents, drawn apart for rows and columns: 1 and 0 give a block three rows
                // high and one column wide.
                const int rr = random_.Range(0, std::max(0, n_ / 5));
                const int rc = random_.Range(0, std::max(0, n_ / 5));
                for (int r = mid - rr; r <= mid + rr; ++r) {
                    for (int c = mid - rc; c <= mid + rc; ++c) {
                        mark(r, c);
                    }
                }
            } else if (kind == 2) {  // cut corners
                const int depth = random_.Range(1, std::max(1, n_ / 5));
                for (int r = 0; r < depth; ++r) {
                    // Each corner loses a triangle. Depth 2 takes 2 + 1 = 3 cells per corner, 12
                    // in all, which fits the cap of 13 on 11x11 but not the cap of 11 on 10x10.
                    for (int c = 0; c < depth - r; ++c) {
                        mark(r, c);
                        mark(r, n_ - 1 - c);
                        mark(n_ - 1 - r, c);
                        mark(n_ - 1 - r, n_ - 1 - c);
                    }
                }
            } else {  // scattered single holes
                const int k = random_.Range(1, std::max(1, n_ / 2));
                for (int i = 0; i < k; ++i) {
                    mark(Pick(n_), Pick(n_));
                }
            }
            const int count = static_cast<int>(std::count(hole.begin(), hole.end(), true));
            if (count == 0 || count > cap || !Connected(hole)) {
                continue;
            }
            hole_ = std::move(hole);
            return;
        }
    }

    // Flood fill from the first open cell; the board is connected when the fill reaches as many
    // cells as are open. A board with no open cell counts as not connected.
    [[nodiscard]] bool Connected(const std::vector<bool>& hole) const {
        const int cells = n_ * n_;
        int start = -1;
        int open = 0;
        for (int c = 0; c < cells; ++c) {
            if (!hole[static_cast<std::size_t>(c)]) {
                ++open;
                if (start < 0) {
                    start = c;
                }
            }
        }
        if (start < 0) {
            return false;
        }
        std::vector<bool> seen(static_cast<std::size_t>(cells), false);
        std::vector<int> stack{start};
        seen[static_cast<std::size_t>(start)] = true;
        int reached = 0;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            ++reached;
            for (int b : neighbours_[static_cast<std::size_t>(c)]) {
                if (!hole[static_cast<std::size_t>(b)] && !seen[static_cast<std::size_t>(b)]) {
                    // Marked when pushed, not when popped, so that a cell with several reached
                    // neighbours is pushed and counted once.
                    seen[static_cast<std::size_t>(b)] = true;
                    stack.push_back(b);
                }
            }
        }
        return reached == open;
    }

    // A low count marks a cell that is about to be cut off. Cover and NextCell take such cells
    // first, which leaves fewer stranded cells.
    [[nodiscard]] int FreeDegree(int c, const std::vector<bool>& freeCell) const {
        int d = 0;
        for (int b : neighbours_[static_cast<std::size_t>(c)]) {
            d += freeCell[static_cast<std::size_t>(b)] ? 1 : 0;
        }
        return d;
    }

    // True when `b` touches a cell of `path` other than its tip.
    [[nodiscard]] bool TouchesPath(int b, const Path& path) const {
        // The tip is left out because NextCell passes only neighbours of the tip, which would all
        // fail. For a path of one cell the loop does not run.
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            if (HexGrid::IsNeighbour(path[k], b, n_)) {
                return true;
            }
        }
        return false;
    }

    // The free neighbour of the path's tip with the fewest free neighbours (random
    // among ties) that touches no other cell of the path: a path that touches itself
    // offers a shortcut, and so a second solution.
    int NextCell(const Path& path, const std::vector<bool>& freeCell) {
        int best = -1;
        // Above the six neighbours a hexagon can have, so the first cell that qualifies always
        // replaces it.
        int bestDegree = 99;
        int ties = 0;
        for (int b : neighbours_[static_cast<std::size_t>(path.back())]) {
            if (!freeCell[static_cast<std::size_t>(b)] || TouchesPath(b, path)) {
                continue;
            }
            const int d = FreeDegree(b, freeCell);
            if (d < bestDegree) {
                best = b;
                bestDegree = d;
                ties = 1;
            } else if (d == bestDegree && Pick(++ties) == 0) {
                // The n-th tied cell replaces the choice with chance 1/n, which makes all ties
                // equally likely in one pass. With three ties the first survives with 1/2 * 2/3 =
                // 1/3.
                best = b;
            }
        }
        // Still -1 when the tip is stuck, which ends this side of the path in Cover.
        return best;
    }

    // Covers the open cells with short paths; leftovers join a neighbouring path's end
    // or become holes.
    bool Cover() {
        const int cells = n_ * n_;
        std::vector<bool> freeCell(static_cast<std::size_t>(cells));
        for (int c = 0; c < cells; ++c) {
            freeCell[static_cast<std::size_t>(c)] = !hole_[static_cast<std::size_t>(c)];
        }
        paths_.clear();
        const int maxPiece = options_.maxPiece;
        // Each round takes one path out of the free cells, starting at the cell with the fewest
        // free neighbours. Every round uses up at least its start cell, so the loop ends.
        while (true) {
            int start = -1;
            int bestDegree = 99;
            int ties = 0;
            for (int c = 0; c < cells; ++c) {
                if (!freeCell[static_cast<std::size_t>(c)]) {
                    continue;
                }
                const int d = FreeDegree(c, freeCell);
                if (d < bestDegree) {
                    start = c;
                    bestDegree = d;
                    ties = 1;
                } else if (d == bestDegree && Pick(++ties) == 0) {
                    start = c;
                }
            }
            if (start < 0) {
                break;
            }
            // A wish, not a promise: the path ends shorter when both of its ends are stuck.
            const int target = random_.Range(options_.minPiece, maxPiece);
            Path path{start};
            freeCell[static_cast<std::size_t>(start)] = false;
            // Grows one end until it is stuck, then reverses the path so that the start cell
            // becomes the tip and grows from there. Both sides share one target: with a target of
            // 6 and 4 cells after the first side, the second adds at most 2.
            for (int side = 0; side < 2 && static_cast<int>(path.size()) < target; ++side) {
                while (static_cast<int>(path.size()) < target) {
                    const int next = NextCell(path, freeCell);
                    if (next < 0) {
                        break;
                    }
                    freeCell[static_cast<std::size_t>(next)] = false;
                    path.push_back(next);
                }
                std::reverse(path.begin(), path.end());
            }
            // Three cells is the least a line may have, here as in the cuts of Repair.
            if (path.size() >= 3) {
                paths_.push_back(std::move(path));
            } else if (!Attach(path)) {
                for (int c : path) {
                    hole_[static_cast<std::size_t>(c)] = true;
                }
            }
        }
        const int holes = static_cast<int>(std::count(hole_.begin(), hole_.end(), true));
        // The limit counts the holes of PlaceHoles and the cells given up here together: 3 on 5x5,
        // 8 on 8x8. Above it the whole attempt is dropped.
        return holes <= std::max(1, n_ * n_ / 8) && !paths_.empty();
    }

    // Joins a fragment of one or two cells to the end of a neighbouring path.
    bool Attach(Path fragment) {
        // The first pass tries path end to fragment start and path start to fragment end. The
        // second does the same with the fragment reversed, which covers the other two pairings.
        // The first match wins, and the path may then exceed maxPiece or touch itself; Repair
        // deals with any second solution this brings.
        for (int flip = 0; flip < 2; ++flip) {
            for (auto& path : paths_) {
                if (HexGrid::IsNeighbour(path.back(), fragment.front(), n_)) {
                    path.insert(path.end(), fragment.begin(), fragment.end());
                    return true;
                }
                if (HexGrid::IsNeighbour(path.front(), fragment.back(), n_)) {
                    path.insert(path.begin(), fragment.begin(), fragment.end());
                    return true;
                }
            }
            std::reverse(fragment.begin(), fragment.end());
        }
        return false;
    }

    // Takes the paths as an argument so that Join can test a trial without changing paths_. The
    // holes always come from hole_, those added by Cover included.
    [[nodiscard]] Stage ToStage(const std::vector<Path>& paths) const {
        Stage stage;
        stage.boardSize = n_;
        stage.starCount = static_cast<std::int32_t>(paths.size());
        for (const auto& p : paths) {
            Line line;
            line.line = p;
            stage.lines.push_back(std::move(line));
        }
        for (int c = 0; c < n_ * n_; ++c) {
            if (hole_[static_cast<std::size_t>(c)]) {
                stage.hiddenSpots.push_back(c);
            }
        }
        return stage;
    }

    [[nodiscard]] bool Unique(const std::vector<Path>& paths, std::int64_t limit) const {
        // A proof that runs out of budget counts as not unique, so a doubtful join is refused.
        return StageSolver(ToStage(paths), kMethod).FindOtherSolution(limit).verdict == StageSolver::Verdict::Unique;
    }

    // Joins paths end to end while the level stays unique. A join that fails once fails
    // for good (joining more paths only adds solutions), so each is tried once.
    void Join() {
        // Keyed by the two end cells, lower first, and not by path index: indexes shift after each
        // join while cell numbers stay. An entry whose cells are no longer ends simply never
        // matches again.
        std::set<std::pair<int, int>> failed;
        bool progress = true;
        while (progress) {
            progress = false;
            // A possible join of paths a and b. The flags tell which ends meet: the back of a and
            // the front of b fit as they are, any other end means that path is reversed first.
            struct Candidate {
                std::size_t a;
                bool aAtBack;
                std::size_t b;
                bool bAtFront;
            };
            std::vector<Candidate> candidates;
            for (std::size_t i = 0; i < paths_.size(); ++i) {
                for (std::size_t j = 0; j < paths_.size(); ++j) {
                    if (i == j) {
                        continue;
                    }
                    for (int ea = 0; ea < 2; ++ea) {
                        for (int eb = 0; eb < 2; ++eb) {
                            const int x = ea == 1 ? paths_[i].back() : paths_[i].front();
                            const int y = eb == 1 ? paths_[j].front() : paths_[j].back();
                            // With i < j each pair of paths is looked at once, but it can give up
                            // to four candidates, one for each pair of ends that touch.
                            if (i < j && HexGrid::IsNeighbour(x, y, n_) &&
                                failed.count({std::min(x, y), std::max(x, y)}) == 0) {
                                candidates.push_back({i, ea == 1, j, eb == 1});
                            }
                        }
                    }
                }
            }
            // Without the shuffle the lowest path indexes would always be joined first.
            QeMisc::Shuffle(candidates, random_);
            for (const auto& c : candidates) {
                Path first = paths_[c.a];
                Path second = paths_[c.b];
                // After these two reversals the last cell of `first` touches the first cell of
                // `second`, so appending gives one unbroken path.
                if (!c.aAtBack) {
                    std::reverse(first.begin(), first.end());
                }
                if (!c.bAtFront) {
                    std::reverse(second.begin(), second.end());
                }
                const int x = first.back();
                const int y = second.front();
                std::vector<Path> trial;
                for (std::size_t k = 0; k < paths_.size(); ++k) {
                    if (k != c.a && k != c.b) {
                        trial.push_back(paths_[k]);
                    }
                }
                first.insert(first.end(), second.begin(), second.end());
                trial.push_back(std::move(first));
                if (Unique(trial, options_.conflictLimit)) {
                    paths_ = std::move(trial);
                    progress = true;
                    // The candidates hold indexes into the old paths_, so the list must be built
                    // again after a join. Each join removes one path, which bounds the number of
                    // rounds.
                    break;
                }
                failed.insert({std::min(x, y), std::max(x, y)});
            }
        }
    }

    // Splits lines until the level is unique: each other solution the solver finds
    // is ruled out by making one of the cells where it differs a star. Fails when no
    // line can be split into two of at least three cells.
    bool Repair() {
        // The bound is never the usual way out. Each cut adds a line and lines keep at least three
        // cells, so a 5x5 board has at most 8 lines, far below its 100 rounds.
        for (int round = 0; round < 4 * n_ * n_; ++round) {
            const auto result = StageSolver(ToStage(paths_), kMethod).FindOtherSolution(options_.conflictLimit);
            if (result.verdict == StageSolver::Verdict::Unique) {
                return true;
            }
            if (result.verdict == StageSolver::Verdict::Unknown) {
                // Out of budget: there is no other solution to cut against, so the attempt is
                // given up.
                return false;
            }
            const std::size_t cells = static_cast<std::size_t>(n_ * n_);
            std::vector<std::int64_t> mine(cells, -1);
            std::vector<std::int64_t> theirs(cells, -1);
            auto mark = [](const std::vector<Line>& lines, std::vector<std::int64_t>* where) {
                for (std::size_t p = 0; p < lines.size(); ++p) {
                    const auto& l = lines[p].line;
                    for (std::size_t k = 0; k < l.size(); ++k) {
                        const std::int64_t next = k + 1 < l.size() ? l[k + 1] : -1;
                        (*where)[static_cast<std::size_t>(l[k])] =
                            static_cast<std::int64_t>(p) * 100000 + next;
                    }
                }
            };
            mark(ToStage(paths_).lines, &mine);
            mark(result.other, &theirs);
            struct Cut {
                std::size_t line;
                std::size_t at;  // the second piece starts here
            };
            std::vector<Cut> cuts;
            for (std::size_t p = 0; p < paths_.size(); ++p) {
                const auto& l = paths_[p];
                for (std::size_t k = 0; k < l.size(); ++k) {
                    const auto c = static_cast<std::size_t>(l[k]);
                    if (mine[c] == theirs[c]) {
                        continue;
                    }
                    // A cut at k makes the differing cell the start of the second piece, a cut at
                    // k + 1 makes it the end of the first; either way it becomes a star. Both
                    // pieces need three cells: a line of 7 can be cut at 3 or 4, a line of 5
                    // nowhere.
                    for (std::size_t at : {k, k + 1}) {
                        if (at >= 3 && l.size() - at >= 3) {
                            cuts.push_back({p, at});
                        }
                    }
                }
            }
            if (cuts.empty()) {
                return false;
            }
            // The same cut can be listed for two neighbouring cells that both differ, which makes
            // it more likely to be drawn.
            const Cut cut = cuts[static_cast<std::size_t>(Pick(static_cast<int>(cuts.size())))];
            // The tail is copied before resize drops it. The first piece keeps its index and the
            // second becomes the last line.
            Path second(paths_[cut.line].begin() + static_cast<std::ptrdiff_t>(cut.at),
                        paths_[cut.line].end());
            paths_[cut.line].resize(cut.at);
            paths_.push_back(std::move(second));
        }
        return false;
    }

    std::optional<LevelGenerator::Level> Attempt() {
        PlaceHoles();
        if (!Cover()) {
            return std::nullopt;
        }
        if (!Repair()) {
            return std::nullopt;
        }
        Join();
        // Tested only after Join, because Repair raises the number of lines and Join brings it
        // down again.
        if (static_cast<int>(paths_.size()) > options_.maxLines) {
            return std::nullopt;
        }
        // Mixes line order and direction, which would otherwise show how the level was built, such
        // as joined paths standing last.
        QeMisc::Shuffle(paths_, random_);
        for (auto& p : paths_) {
            if (random_.Range(0, 1) == 1) {
                std::reverse(p.begin(), p.end());
            }
        }
        LevelGenerator::Level level;
        level.stage = ToStage(paths_);
        StageSolver solver(level.stage, kMethod);
        // Proves the level once more in its final order, with ten times the budget. A proof that
        // still runs out drops the attempt, so no level leaves here unproven.
        if (solver.FindOtherSolution(options_.conflictLimit * 10).verdict != StageSolver::Verdict::Unique) {
            return std::nullopt;
        }
        level.effort = solver.SolveEffort();
        return level;
    }

    LevelGenerator::Options options_;
    int n_;
    platform::SeededRandom random_;
    std::vector<std::vector<std::int32_t>> neighbours_;
    // Indexed by cell, true where the cell is closed.
    std::vector<bool> hole_;
    // Neighbouring entries of a path are neighbouring cells, and no cell is in two paths. Cover,
    // Repair and Join all keep at least three cells per path.
    std::vector<Path> paths_;
};

}  // namespace

// Each call has its own Builder, so no generator state passes from one level to the next.
std::optional<LevelGenerator::Level> LevelGenerator::Generate(const Options& options) {
    Builder builder(options);
    return builder.Run();
}
