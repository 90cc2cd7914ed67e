#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ColourVision.h"
#include "board/Stage.h"

// Orders a level's lines (line i is pair i + 1 and gets palette colour i) so that lines
// whose cells touch on the board get colours that stay far apart under normal vision
// and the three simulated deficiencies, and lines far apart take the similar ones.
// Only the order changes: every line keeps its cells and its direction, so the level's
// solution and its uniqueness stay as they are.
class ColourPlacement {
public:
    // Pairs of lines (i < j, by position in the stage).
    struct Contacts {
        std::vector<std::pair<int, int>> touching;  // a cell of one is a neighbour of a cell of the other
        std::vector<std::pair<int, int>> near;      // not touching, but a cell between them neighbours both
    };

    explicit ColourPlacement(const std::vector<ColourVision::Rgb>& palette);

    [[nodiscard]] int PaletteSize() const { return static_cast<int>(distance_.size()); }

    // The stage with its lines in the chosen order; deterministic for the seed and the
    // level's set of lines (the input order does not matter). The stage must be well
    // formed and have at most PaletteSize() lines.
    [[nodiscard]] Stage Place(const Stage& stage, std::uint64_t seed) const;

    // The smallest distance (worst of the four visions) between the colours of two
    // touching lines of the stage as it is ordered; a large value when none touch.
    [[nodiscard]] double SmallestTouchingDistance(const Stage& stage) const;

    [[nodiscard]] static Contacts FindContacts(const Stage& stage);

private:
    // distance_[a][b]: worst-vision CIEDE2000 distance of palette colours a and b.
    std::vector<std::vector<double>> distance_;
};
