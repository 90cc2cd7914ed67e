// A frame of the level map while it scrolls fast through all 2300 levels: the grid
// rebinds the cells coming into sight and the software renderer draws the screen.
// Prints the frame time's median and 99th percentile (goal: p99 under 8 ms).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CoreComponents.h"
#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "game/StageScroll.h"
#include "platform/files/FileResourceStore.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "platform/sdl/CanvasViewport.h"
#include "platform/sdl/SceneRenderer.h"
#include "player/PrefKeys.h"

namespace {

std::string Assets() {
    const char* source = std::getenv("QM_SOURCE_DIR");
    return std::string(source != nullptr ? source : QM_SOURCE_DIR_DEFAULT) + "/assets/Resources";
}

void BM_MapScrollFrame(benchmark::State& state) {
    RegisterCoreComponents();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    platform::FileResourceStore resources(Assets());
    platform::MemoryPreferenceStore prefs;
    prefs.SetInt(PrefKeys::LastStage, 250);
    {
        platform::sdl::SceneRenderer renderer(sdl, resources);
        renderer.SetViewport(platform::sdl::CanvasViewport::Fit(720, 1280));
        engine::World world;
        engine::World::SetCurrent(&world);
        world.prefs = &prefs;
        world.resources = &resources;
        engine::Node* screen = world.CreateNode("Screen");
        screen->SetSizeDelta({720.0F, 1280.0F});
        engine::Node* panel = world.Instantiate("Templates/PANEL_STAGE_MAP", screen);
        auto* map = panel->GetComponent<StageScroll>();
        world.RunFor(0.6);
        map->grid->ScrollToItem(0);
        // Warm the rasters of every picture before timing.
        for (int i = 0; i < 5; ++i) renderer.Draw(world);

        std::vector<double> frames;
        float direction = 1.0F;
        const float step = static_cast<float>(state.range(0));  // units per frame
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            if (map->grid->offset() >= map->grid->maxOffset()) direction = -1.0F;
            if (map->grid->offset() <= 0.0F) direction = 1.0F;
            map->grid->Scroll(direction * step);
            world.RunFrames(1);
            renderer.Draw(world);
            SDL_RenderFlush(sdl);
            frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(frames.begin(), frames.end());
        if (!frames.empty()) {
            state.counters["p50_ms"] = frames[frames.size() / 2];
            state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
            state.counters["views"] = static_cast<double>(map->grid->viewCount());
        }
        world.Reset();
        engine::World::SetCurrent(nullptr);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}
// 150 units a frame is a hard fling (9,000 units a second); 1,200 skips whole screens.
BENCHMARK(BM_MapScrollFrame)->Arg(150)->Arg(1200)->Iterations(3000)->Unit(benchmark::kMillisecond);

}  // namespace
