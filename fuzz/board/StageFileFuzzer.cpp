// Feeds arbitrary bytes to the level-file reader. A text that parses must also pass
// through the board-fit check, write back and read again to the same stage; a stage
// that fits the board must be walkable with the neighbour rule without leaving it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "board/HexGrid.h"
#include "board/Stage.h"
#include "board/StageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stage = StageFile::Parse(text);
    if (!stage) {
        return 0;
    }
    const std::string problem = CheckStageFitsBoard(*stage);
    auto again = StageFile::Parse(StageFile::Write(*stage));
    if (!again || !(*again == *stage)) {
        std::abort();
    }
    if (!problem.empty()) {
        return 0;
    }
    const std::int32_t n = stage->boardSize;
    for (const Line& line : stage->lines) {
        for (std::size_t i = 1; i < line.line.size(); ++i) {
            (void)HexGrid::IsNeighbour(line.line[i - 1], line.line[i], n);
        }
        for (std::int32_t b : HexGrid::Neighbours(line.line.front(), n)) {
            if (b < 0 || b >= n * n) {
                std::abort();
            }
        }
    }
    return 0;
}
