// Engine figures: cloning a cell template, an idle frame of a board-sized tree (time and
// heap allocations per frame), and stepping a board's worth of tweens.

#include <benchmark/benchmark.h>

#include <string>

#include "AllocationCounter.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Template.h"
#include "engine/World.h"


namespace {

// A cell as the board uses one: a root hit image with an alpha group, body, under-layer,
// highlight, link overlay and an effect with two parts (8 nodes, 7 components).
constexpr const char* kCellTemplate = R"({
  "name": "Cell",
  "sizeDelta": [140, 140],
  "components": [
    {"type": "Image", "sprite": "Sprites/cell_parent", "color": "#ffffff00"},
    {"type": "CanvasGroup", "alpha": 1}
  ],
  "children": [
    {"name": "Under", "sizeDelta": [130, 130], "components": [{"type": "Image", "sprite": "Sprites/cell_under", "raycastTarget": false}]},
    {"name": "Basic", "sizeDelta": [130, 130], "components": [{"type": "Image", "sprite": "Sprites/cell_body", "raycastTarget": false}]},
    {"name": "Star", "sizeDelta": [100, 100], "components": [{"type": "Image", "sprite": "Sprites/cell_link", "color": "#00000000", "raycastTarget": false}]},
    {"name": "Light", "active": false, "components": [{"type": "Image", "sprite": "Sprites/cell_light", "raycastTarget": false}]},
    {"name": "Effect", "active": false, "children": [
      {"name": "Ring", "components": [{"type": "Image", "sprite": "Sprites/fx_ring", "raycastTarget": false}]},
      {"name": "Spark"}
    ]}
  ]
})";
// One node with one component, against eight nodes for a cell. A board of 225 of each therefore
// clones 225 * (1 + 8) = 2,025 nodes.
constexpr const char* kFlatTemplate = R"({"name": "Flat", "sizeDelta": [140, 140],
  "components": [{"type": "Image", "sprite": "Sprites/cell_flat", "raycastTarget": false}]})";

// Registers both templates under the paths that Instantiate is given below, so it has to run on a
// world before the first clone or BuildBoard call.
void AddTemplates(engine::World& world) {
    world.templates().AddFromText("Templates/GAME_CELL", kCellTemplate);
    world.templates().AddFromText("Templates/GAME_CELL_FLAT", kFlatTemplate);
}

// A 15 x 15 board: 225 cells and 225 flats, about 2,000 nodes, plus a frame of UI.
engine::Node* BuildBoard(engine::World& world) {
    // Both containers hang under this one node, so destroying the returned node takes the whole
    // board with it.
    engine::Node* board = world.CreateNode("Board");
    engine::Node* flats = board->CreateChild("FlatParent");
    engine::Node* cells = board->CreateChild("CellParent");
    for (int k = 0; k < 225; ++k) {
        // Positions step by one unit while a cell is 140 wide, so neighbours overlap by 139 units
        // instead of forming a grid.
        world.Instantiate("Templates/GAME_CELL_FLAT", flats)->SetLocalPosition({static_cast<float>(k), 0, 0});
        world.Instantiate("Templates/GAME_CELL", cells)->SetLocalPosition({static_cast<float>(k), 0, 0});
    }
    return board;
}

// Times Instantiate alone: no frame runs on the timed path, so whatever a clone does in its first
// frame is left out.
void BM_TemplateCloneOfOneCell(benchmark::State& state) {
    engine::World world;
    AddTemplates(world);
    engine::Node* parent = world.CreateNode("CellParent");
    int made = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.Instantiate("Templates/GAME_CELL", parent));
        // Clearing after each 225 clones keeps the tree from growing with the iteration count. The
        // timer is stopped meanwhile, and the parent has to be made again because it was destroyed
        // along with its clones.
        if (++made == 225) {
            state.PauseTiming();
            parent->DestroyImmediate();
            world.RunFrames(1);
            parent = world.CreateNode("CellParent");
            made = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TemplateCloneOfOneCell);

void BM_TemplateCloneOfBoard(benchmark::State& state) {
    engine::World world;
    AddTemplates(world);
    for (auto _ : state) {
        engine::Node* board = BuildBoard(world);
        state.PauseTiming();
        // Read while the board still stands; after the destroy below the count would no longer
        // include it.
        state.counters["nodes"] = static_cast<double>(world.nodeCount());
        board->DestroyImmediate();
        world.RunFrames(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TemplateCloneOfBoard)->Unit(benchmark::kMillisecond);

void BM_IdleFrame(benchmark::State& state) {
    engine::World world;
    AddTemplates(world);
    BuildBoard(world);
    // Pad the tree to about 3,000 nodes with UI panels.
    engine::Node* ui = world.CreateNode("UI");
    // Each pass adds one node, so the loop ends only because nodeCount takes in a new child at
    // once, without a frame in between.
    while (world.nodeCount() < 3000) {
        ui->CreateChild("panel")->AddComponent<engine::Image>();
    }
    world.RunFrames(3);  // Start and first Update of everything
    // Taken after the warm-up frames, so their one-off allocations stay out of the per-frame
    // figure.
    const std::uint64_t before = benchsupport::AllocationCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        world.RunFrames(1);
        ++frames;
    }
    // The difference is fixed before the counters are filled, since adding entries to that map
    // allocates too.
    const std::uint64_t allocations = benchsupport::AllocationCount() - before;
    state.counters["nodes"] = static_cast<double>(world.nodeCount());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

void BM_RaycastOverBoard(benchmark::State& state) {
    engine::World world;
    AddTemplates(world);
    BuildBoard(world);
    world.RunFrames(1);
    float x = 0.0F;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.input().Raycast({x, 0.0F}));
        // Sweeps x over 0 to 224 and wraps, the same range as the cells' local x positions. Whole
        // numbers this small are exact in a float, so the comparison meets 224 exactly.
        x = x >= 224.0F ? 0.0F : x + 1.0F;
    }
    state.counters["nodes"] = static_cast<double>(world.nodeCount());
}
BENCHMARK(BM_RaycastOverBoard)->Unit(benchmark::kMicrosecond);

void BM_TweenUpdate450(benchmark::State& state) {
    engine::World world;
    engine::Node* parent = world.CreateNode("parent");
    for (int i = 0; i < 450; ++i) {
        engine::Node* n = parent->CreateChild("n");
        // Endless yoyo loops keep all 450 tweens running for any number of iterations. One leg of
        // 1.35 s takes 81 updates of 1/60 s, and the differing y gives each tween its own target.
        world.tweens()
            .MoveTo(*n, {100, static_cast<float>(i), 0}, 1.35F)
            .SetEase(engine::Ease::OutExpo)
            .SetLoops(-1, engine::LoopType::Yoyo);
    }
    world.RunFrames(1);
    const std::uint64_t before = benchsupport::AllocationCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Steps the tweens directly instead of through RunFrames, so the rest of a frame's work is
        // not in the time.
        world.tweens().Update(1.0F / 60.0F, 1.0F / 60.0F);
        ++frames;
    }
    // The right side of the assignment is evaluated first, so the count is read before the new map
    // entry allocates.
    state.counters["allocs_per_update"] =
        static_cast<double>(benchsupport::AllocationCount() - before) / static_cast<double>(frames);
    // Items are single tween steps: 1,000 iterations count as 450,000 items.
    state.SetItemsProcessed(state.iterations() * 450);
}
BENCHMARK(BM_TweenUpdate450)->Unit(benchmark::kMicrosecond);

}  // namespace
