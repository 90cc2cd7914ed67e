// Timings of the board on a 15 x 15 level: building it (with the delayed build step),
// a drag across it, the swipe end that collapses the link, a hint that rebuilds the
// board, one template clone of a cell, and allocations per idle frame.
#include <benchmark/benchmark.h>


#include "AllocationCounter.h"
#include "board/Board.h"
#include "engine/Node.h"
#include "player/GameData.h"
#include "shell/PrefabPool.h"
#include "support/HeadlessWorld.h"


namespace {

using testsupport::HeadlessWorld;

constexpr std::int32_t kN = 15;

// Rows 0, 2 and 4 are the solution lines; the rest of the board is plain.
Stage BigStage() {
    Stage stage;
    stage.boardSize = kN;
    for (std::int32_t row : {0, 2, 4}) {
        Line line;
        for (std::int32_t c = 0; c < kN; ++c) {
            line.Add(c + row * kN);
        }
        stage.lines.push_back(line);
    }
    stage.starCount = 6;
    return stage;
}

void EnsureSourceDir() { setenv("QM_SOURCE_DIR", QM_SOURCE_DIR_DEFAULT, 0); }

Board* MakeBoard(HeadlessWorld& game) {
    Board* board = game.StartBoard(BigStage());
    game.world.RunFor(1.5);  // let the intro end
    game.ClearAudio();
    return board;
}

void DrawRow(Board& board, std::int32_t row) {
    board.OnTouchStart(board.cells[static_cast<std::size_t>(row * kN)], {});
    for (std::int32_t c = 1; c < kN; ++c) {
        board.OnSwipe(board.cells[static_cast<std::size_t>(c + row * kN)], {});
    }
}

void BM_Build15x15(benchmark::State& state) {
    EnsureSourceDir();
    HeadlessWorld game;
    GameData::Instance()->currentStageData = BigStage();
    const std::string entry = PrefabPool::Instance()->GAME_BOARD;
    for (auto _ : state) {
        engine::Node* node = game.world.Instantiate(entry, nullptr);
        game.world.RunFrames(1);  // the delayed build step runs in this frame
        benchmark::DoNotOptimize(node);
        state.PauseTiming();
        node->GetComponent<Board>()->Destroy();
        game.world.RunFrames(1);
        game.audio.ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Build15x15)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_DragAcross15x15(benchmark::State& state) {
    EnsureSourceDir();
    HeadlessWorld game;
    Board* board = MakeBoard(game);
    for (auto _ : state) {
        DrawRow(*board, 0);  // pressing the star again empties the previous attempt
        state.PauseTiming();
        game.audio.ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DragAcross15x15)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_SwipeEnd15x15(benchmark::State& state) {
    EnsureSourceDir();
    HeadlessWorld game;
    Board* board = MakeBoard(game);
    for (auto _ : state) {
        state.PauseTiming();
        board->RebuildForHint();
        DrawRow(*board, 0);
        state.ResumeTiming();
        board->OnSwipeEnd();
        state.PauseTiming();
        game.world.RunFrames(1);
        game.audio.ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwipeEnd15x15)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_HintWithRebuild15x15(benchmark::State& state) {
    EnsureSourceDir();
    HeadlessWorld game;
    Board* board = MakeBoard(game);
    GameData* data = GameData::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        board->RebuildForHint();
        game.world.RunFrames(1);
        // Pair 2 detours through two cells of line 1, so every hint must rebuild.
        board->OnTouchStart(board->cells[30], {});
        for (std::int32_t k : {15, 16, 1, 2}) {
            board->OnSwipe(board->cells[static_cast<std::size_t>(k)], {});
        }
        for (std::int32_t k = 17; k <= 29; ++k) {
            board->OnSwipe(board->cells[static_cast<std::size_t>(k)], {});
        }
        board->OnSwipe(board->cells[44], {});
        board->OnSwipeEnd();
        data->SetHintCount(1000);
        state.ResumeTiming();
        const bool used = board->UseHint();
        benchmark::DoNotOptimize(used);
        state.PauseTiming();
        game.world.RunFrames(1);
        game.audio.ClearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HintWithRebuild15x15)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_CloneCell(benchmark::State& state) {
    EnsureSourceDir();
    HeadlessWorld game;
    engine::Node* parent = game.world.CreateNode("Cells");
    const std::string entry = PrefabPool::Instance()->GAME_CELL;
    game.world.Instantiate(entry, parent)->Destroy();  // parse once
    game.world.RunFrames(1);
    int made = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.world.Instantiate(entry, parent));
        if (++made == 1000) {
            state.PauseTiming();
            for (engine::Node* child : parent->children()) {
                child->Destroy();
            }
            game.world.RunFrames(1);
            made = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CloneCell)->Unit(benchmark::kMicrosecond);

// A built board after its intro: frames should allocate nothing.
void BM_IdleFrame15x15(benchmark::State& state) {
    EnsureSourceDir();
    HeadlessWorld game;
    MakeBoard(game);
    game.world.RunFrames(10);
    std::size_t frames = 0;
    const std::uint64_t before = benchsupport::AllocationCount();
    for (auto _ : state) {
        game.world.RunFrames(1);
        ++frames;
    }
    const std::uint64_t allocations = benchsupport::AllocationCount() - before;
    state.counters["allocs_per_frame"] =
        frames == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_IdleFrame15x15)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
