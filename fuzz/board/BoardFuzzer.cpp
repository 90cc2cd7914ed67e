// Builds and plays a board from arbitrary level files: every line of a stage that fits
// is drawn along its own cells, then hints are used and the clock runs. Whatever the
// level says, the board must not crash, and its counters must stay in range.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "board/Board.h"
#include "board/StageFile.h"
#include "engine/Node.h"
#include "player/GameData.h"
#include "support/HeadlessWorld.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("QM_SOURCE_DIR", QM_SOURCE_DIR_DEFAULT, 0);
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stage = StageFile::Parse(text);
    // Small boards only: the point is odd lines and holes, not memory.
    if (!stage || stage->boardSize > 9 || stage->lines.size() > 40) {
        return 0;
    }
    for (const Line& line : stage->lines) {
        if (line.line.size() > 90) {
            return 0;
        }
    }
    testsupport::HeadlessWorld game(size);
    GameData::Instance()->currentGameMode =
        size % 2 == 0 ? GameData::Screen::ClassicGame : GameData::Screen::TournamentGame;
    Board* board = game.StartBoard(*stage);
    if (board == nullptr) {
        std::abort();
    }
    const engine::NodeHandle handle = board->node()->handle();
    const bool fits = CheckStageFitsBoard(*stage).empty();
    if (board->IsInert() == fits) {
        std::abort();
    }
    for (const Line& line : stage->lines) {
        if (!handle.Alive() || board->IsInert() || line.line.empty()) {
            break;
        }
        auto cellAt = [&](std::int32_t k) { return board->cells[static_cast<std::size_t>(k)]; };
        board->OnTouchStart(cellAt(line.line.front()), {});
        for (std::int32_t k : line.line) {
            board->OnSwipe(cellAt(k), {});
        }
        board->OnSwipeEnd();
        board->OnTouchEnd();
        const std::int32_t flows = GameData::Instance()->flowCount;
        if (flows < 0 || flows > static_cast<std::int32_t>(stage->lines.size())) {
            std::abort();
        }
        game.world.RunFrames(2);
    }
    for (int i = 0; i < 2 && handle.Alive(); ++i) {
        (void)board->UseHint();
        game.world.RunFrames(3);
    }
    game.world.RunFor(3.0);
    return 0;
}
