// Costs of the platform backends: a durable preference flush, opening a full preference
// file, a physics step with a board's worth of falling cells, and loading a resource.
// Files go to $QM_BENCH_DIR (default: the system temp folder); fsync cost depends on it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/box2d/Box2dPhysicsWorld.h"
#include "platform/files/FileResourceStore.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace {

std::filesystem::path BenchDir() {
    const char* env = std::getenv("QM_BENCH_DIR");
    std::filesystem::path base =
        env != nullptr && *env != '\0' ? env : std::filesystem::temp_directory_path();
    std::filesystem::path dir = base / ("qm-platform-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// One write and its flush: what the hint setter costs the frame it runs in.
void BM_SqliteSetAndFlushOneInt(benchmark::State& state) {
    auto dir = BenchDir();
    {
        platform::SqlitePreferenceStore store(dir / "prefs.db");
        int hint = 0;
        for (auto _ : state) {
            store.SetInt("hint", ++hint);
            store.Flush();
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteSetAndFlushOneInt)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// Flush with nothing written since the last one (the pause handler usually finds this).
void BM_SqliteFlushClean(benchmark::State& state) {
    auto dir = BenchDir();
    {
        platform::SqlitePreferenceStore store(dir / "prefs.db");
        store.SetInt("hint", 3);
        store.Flush();
        for (auto _ : state) {
            store.Flush();
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteFlushClean);

// Opening a store that holds `range(0)` keys (per-level gift keys and the like).
void BM_SqliteOpen(benchmark::State& state) {
    auto dir = BenchDir();
    {
        platform::SqlitePreferenceStore seed(dir / "prefs.db");
        for (int i = 0; i < state.range(0); ++i) {
            seed.SetInt("STAGE_GIFT_" + std::to_string(i), 1);
        }
    }
    for (auto _ : state) {
        platform::SqlitePreferenceStore store(dir / "prefs.db");
        benchmark::DoNotOptimize(store.HasKey("hint"));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteOpen)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// One 60 Hz step with `range(0)` falling cells (a 15x15 board collapsing at once is 225).
void BM_Box2dStep(benchmark::State& state) {
    platform::Box2dPhysicsWorld world;
    for (int i = 0; i < state.range(0); ++i) {
        (void)world.CreateDynamicBody(
            {static_cast<float>(i % 15) * 80.0F, static_cast<float>(i / 15) * 70.0F, 0.0F});
    }
    for (auto _ : state) {
        world.Step(1.0F / 60.0F);
    }
}
BENCHMARK(BM_Box2dStep)->Arg(225)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Loading a level-sized text entry by name.
void BM_FileResourceLoadText(benchmark::State& state) {
    auto dir = BenchDir();
    std::filesystem::create_directories(dir / "Stages");
    std::ofstream(dir / "Stages" / "stage_12.json") << std::string(2000, ' ');
    platform::FileResourceStore store(dir);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.LoadText("Stages/stage_12"));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FileResourceLoadText);

}  // namespace
