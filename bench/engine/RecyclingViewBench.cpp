// A recycling view's layout pass once its views exist, on a grid the size of the level
// map (2,300 items in lines of 5): time and heap allocations (counting operator new) per
// scroll step, and per full rebind of the views in sight. The bind callback does no work
// of its own, so the figures are the view's.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "AllocationCounter.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"

namespace {

constexpr int kItems = 2300;

engine::RecyclingView* BuildGrid(engine::World& world, std::int64_t& bound) {
    engine::Node* viewport = world.CreateNode("Grid");
    viewport->SetSizeDelta({720.0F, 1000.0F});
    auto* grid = viewport->AddComponent<engine::RecyclingView>();
    grid->columns = 5;
    grid->cellSize = {130.0F, 130.0F};
    grid->spacing = {10.0F, 20.0F};
    grid->padding = 12.0F;
    grid->createView = [](engine::Node& content) {
        engine::Node* view = content.CreateChild("Cell");
        view->AddComponent<engine::Image>();
        view->AddComponent<engine::Label>();
        return view;
    };
    grid->bindItem = [&bound](int index, engine::Node& /*view*/) { bound += index; };
    grid->SetItemCount(kItems);
    // One trip over the whole grid with a frame after each step, so every view the
    // scroll needs has been made and started and every working list has grown.
    while (grid->offset() < grid->maxOffset()) {
        grid->Scroll(37.0F);
        world.RunFrames(1);
    }
    grid->ScrollToItem(0);
    world.RunFrames(1);
    return grid;
}

// Scrolling back and forth through the grid by `range(0)` units a step.
void BM_RecyclingViewScrollStep(benchmark::State& state) {
    engine::World world;
    std::int64_t bound = 0;
    engine::RecyclingView* grid = BuildGrid(world, bound);
    const float step = static_cast<float>(state.range(0));
    float direction = 1.0F;
    std::uint64_t allocations = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        if (grid->offset() >= grid->maxOffset()) direction = -1.0F;
        if (grid->offset() <= 0.0F) direction = 1.0F;
        const std::uint64_t before = benchsupport::AllocationCount();
        grid->Scroll(step * direction);
        allocations += benchsupport::AllocationCount() - before;
        ++passes;
    }
    benchmark::DoNotOptimize(bound);
    state.counters["views"] = static_cast<double>(grid->viewCount());
    state.counters["allocs_per_pass"] = static_cast<double>(allocations) / static_cast<double>(passes);
}
BENCHMARK(BM_RecyclingViewScrollStep)->Arg(40)->Arg(400)->Unit(benchmark::kMicrosecond);

// Every view in sight unbound and bound again (the data changed).
void BM_RecyclingViewRefreshVisible(benchmark::State& state) {
    engine::World world;
    std::int64_t bound = 0;
    engine::RecyclingView* grid = BuildGrid(world, bound);
    grid->ScrollToItem(kItems / 2);
    std::uint64_t allocations = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const std::uint64_t before = benchsupport::AllocationCount();
        grid->RefreshVisible();
        allocations += benchsupport::AllocationCount() - before;
        ++passes;
    }
    benchmark::DoNotOptimize(bound);
    state.counters["allocs_per_pass"] = static_cast<double>(allocations) / static_cast<double>(passes);
}
BENCHMARK(BM_RecyclingViewRefreshVisible)->Unit(benchmark::kMicrosecond);

}  // namespace
