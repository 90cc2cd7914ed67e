// The game screen as the player goes through it, drawn by the software renderer at
// 720x1280: a frame while the level map (inside the real game scene) scrolls fast through
// all 2300 levels, a frame while a screen transition plays (door open and close, map to
// level and back), a frame while a popup opens or closes, and the start of a level from
// the press on its map button to the first drawn frame of its board. Prints p50 / p99
// (goals: frames under 8 ms, the start under 50 ms).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Cell.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "game/Door.h"
#include "game/GameScene.h"
#include "game/StageScroll.h"
#include "platform/sdl/CanvasViewport.h"
#include "platform/sdl/SceneRenderer.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "services/SplashScene.h"
#include "support/HeadlessWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

void Percentiles(benchmark::State& state, std::vector<double> times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["max_ms"] = times.back();
    state.counters["samples"] = static_cast<double>(times.size());
}

// p50 / p99 of each clip's frames, as counters named by the clip without its spaces.
void ClipPercentiles(benchmark::State& state, std::map<std::string, std::vector<double>>& byClip) {
    for (auto& [clip, times] : byClip) {
        std::sort(times.begin(), times.end());
        std::string name = clip;
        std::erase(name, ' ');
        state.counters[name + "_p50_ms"] = times[times.size() / 2];
        state.counters[name + "_p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    }
}

// The real game scene on a headless world, drawn into an offscreen surface.
class Screen {
public:
    explicit Screen(std::int32_t lastStage) {
        if (std::getenv("QM_SOURCE_DIR") == nullptr) ::setenv("QM_SOURCE_DIR", QM_SOURCE_DIR_DEFAULT, 1);
        game_ = std::make_unique<testsupport::HeadlessWorld>();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl_ = SDL_CreateSoftwareRenderer(surface_);
        renderer_ = std::make_unique<platform::sdl::SceneRenderer>(sdl_, game_->resources);
        renderer_->SetViewport(platform::sdl::CanvasViewport::Fit(720, 1280));
        renderer_->software = true;  // as the program sets them for the software renderer
        renderer_->layerRotations = true;
        renderer_->screenSurface = [surface = surface_] { return surface; };
        game_->world.pictures = renderer_.get();  // as the program sets it when it draws
        game_->prefs.SetInt(PrefKeys::LastStage, lastStage);
        game_->world.LoadScene(SplashScene::kGameSceneEntry);
        game_->world.RunFor(0.2);
        scene_ = GameScene::Instance;
        for (int i = 0; i < 5; ++i) Frame();  // warm the rasters of the door's pictures
    }
    ~Screen() {
        game_->world.pictures = nullptr;
        renderer_.reset();
        game_.reset();
        SDL_DestroyRenderer(sdl_);
        SDL_FreeSurface(surface_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // One frame: the world's update and the drawing; its time in milliseconds.
    double Frame() {
        // Pictures prepared in the update (a board built there) count in the frame too.
        const std::size_t rasters = renderer_->atlas().rasterisations();
        const std::uint64_t texts = renderer_->text().renderCount();
        const auto start = Clock::now();
        game_->world.RunFrames(1);
        lastUpdateMs = Ms(start);
        renderer_->Draw(game_->world);
        newRasters = static_cast<int>(renderer_->atlas().rasterisations() - rasters);
        newTexts = static_cast<int>(renderer_->text().renderCount() - texts);
        SDL_RenderFlush(sdl_);
        return Ms(start);
    }
    double lastUpdateMs = 0.0;
    int newRasters = 0;  // pictures the last frame rasterised (update and drawing)
    int newTexts = 0;    // labels the last frame laid out and rendered
    void Frames(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) Frame();
    }
    void OpenMap() {
        Door::Instance->DoorOpen();
        Frames(1.0);  // the transition and the map's fill
    }
    [[nodiscard]] engine::RecyclingView& Grid() { return *StageScroll::Shown(game_->world)->grid; }
    [[nodiscard]] engine::Animator& Canvas() { return *scene_->Element("animCanvas")->GetComponent<engine::Animator>(); }
    [[nodiscard]] GameScene& scene() { return *scene_; }
    [[nodiscard]] engine::World& world() { return game_->world; }
    [[nodiscard]] platform::sdl::SceneRenderer& renderer() { return *renderer_; }
    // Bytes the sprite atlas holds, in MB.
    [[nodiscard]] double AtlasMegabytes() { return static_cast<double>(renderer_->atlas().bytes()) / (1024.0 * 1024.0); }
    // Bytes the text cache holds, in MB.
    [[nodiscard]] double TextMegabytes() { return static_cast<double>(renderer_->text().bytes()) / (1024.0 * 1024.0); }

private:
    std::unique_ptr<testsupport::HeadlessWorld> game_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<platform::sdl::SceneRenderer> renderer_;
    GameScene* scene_ = nullptr;
};

void BM_GameScreenMapScroll(benchmark::State& state) {
    Screen screen(250);
    screen.OpenMap();
    engine::RecyclingView& grid = screen.Grid();
    grid.ScrollToItem(0);
    for (int i = 0; i < 5; ++i) screen.Frame();
    std::vector<double> frames;
    float direction = 1.0F;
    const auto step = static_cast<float>(state.range(0));  // units per frame
    for (auto _ : state) {
        if (grid.offset() >= grid.maxOffset()) direction = -1.0F;
        if (grid.offset() <= 0.0F) direction = 1.0F;
        grid.Scroll(direction * step);
        frames.push_back(screen.Frame());
        if (std::getenv("QM_BENCH_TRACE") != nullptr && frames.back() > 12.0)
            std::fprintf(stderr, "slow frame %.1f ms (update %.1f ms, %d new rasters, %d new texts) at frame %zu\n",
                         frames.back(), screen.lastUpdateMs, screen.newRasters, screen.newTexts, frames.size());
    }
    Percentiles(state, frames);
}
// 150 units a frame is a hard fling (9,000 units a second); 1,200 skips whole screens.
BENCHMARK(BM_GameScreenMapScroll)->Arg(150)->Arg(1200)->Iterations(3000)->Unit(benchmark::kMillisecond);

void BM_GameScreenTransitionFrame(benchmark::State& state) {
    Screen screen(2300);
    // The round the player makes: door open, a level, back to the map, the door closed.
    int next = 0;
    const auto startNext = [&] {
        switch (next++ % 4) {
            case 0: Door::Instance->DoorOpen(); break;
            case 1: screen.scene().OnStageClicked(40 + (next * 37) % 2000); break;
            case 2: screen.scene().OnClickExitGame(); break;
            default: screen.scene().OnBackKey(); break;  // the map's back key closes the door
        }
    };
    std::vector<double> frames;
    std::map<std::string, std::vector<double>> byClip;
    for (auto _ : state) {
        if (!screen.Canvas().IsPlaying()) {
            state.PauseTiming();
            screen.Frames(0.6);  // the map fills, the level's intro settles
            startNext();
            state.ResumeTiming();
        }
        const double ms = screen.Frame();
        if (std::getenv("QM_BENCH_TRACE") != nullptr && ms > 12.0)
            std::fprintf(stderr, "slow frame %.1f ms (update %.1f ms, %d new rasters) in %s at %.3f s\n", ms,
                         screen.lastUpdateMs, screen.newRasters, screen.Canvas().currentState().c_str(),
                         screen.Canvas().time());
        frames.push_back(ms);
        byClip[screen.Canvas().currentState()].push_back(ms);
    }
    Percentiles(state, frames);
    ClipPercentiles(state, byClip);
}
BENCHMARK(BM_GameScreenTransitionFrame)->Iterations(600)->Unit(benchmark::kMillisecond);

// Frames of the board's intro ("Stage To LevelPlay": the board turning in, its cells
// flying out and fading in) on one level, started from the map again and again: p50 /
// p99 over every frame of the clip. With QM_BENCH_TRACE=1 it prints each frame's median
// by its place in the clip. With QM_BENCH_COMPARE=1 every other intro is drawn without
// the turned layer's kept base (drawn_p50_ms, drawn_p99_ms), with QM_BENCH_COMPARE=blend
// every other one with SDL's blending instead of the renderer's own: both under the
// same load.
void BM_GameScreenBoardIntroFrame(benchmark::State& state) {
    const auto level = static_cast<std::int32_t>(state.range(0));
    Screen screen(2300);
    screen.OpenMap();
    const char* compareWith = std::getenv("QM_BENCH_COMPARE");
    const bool compare = compareWith != nullptr;
    const bool compareBlend = compare && std::string(compareWith) == "blend";
    std::vector<double> frames;
    std::vector<double> drawnFrames;
    std::vector<std::vector<double>> byFrame;
    int intro = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool keep = !compare || intro++ % 2 == 0;
        screen.renderer().keepLayerBase = keep || compareBlend;
        screen.renderer().ownBlend = keep || !compareBlend;
        screen.scene().OnStageClicked(level);
        state.ResumeTiming();
        for (std::size_t i = 0; screen.Canvas().IsPlaying() && screen.Canvas().currentState() == "Stage To LevelPlay";
             ++i) {
            const double ms = screen.Frame();
            (keep ? frames : drawnFrames).push_back(ms);
            if (!keep) continue;
            if (byFrame.size() <= i) byFrame.resize(i + 1);
            byFrame[i].push_back(ms);
        }
        state.PauseTiming();
        screen.Frames(1.5);  // the rest of the intro
        screen.scene().OnClickExitGame();
        screen.Frames(1.0);
        state.ResumeTiming();
    }
    Percentiles(state, frames);
    if (!drawnFrames.empty()) {
        std::sort(drawnFrames.begin(), drawnFrames.end());
        state.counters["drawn_p50_ms"] = drawnFrames[drawnFrames.size() / 2];
        state.counters["drawn_p99_ms"] = drawnFrames[std::min(drawnFrames.size() - 1, drawnFrames.size() * 99 / 100)];
    }
    if (std::getenv("QM_BENCH_TRACE") != nullptr) {
        for (std::size_t i = 0; i < byFrame.size(); ++i) {
            std::sort(byFrame[i].begin(), byFrame[i].end());
            std::fprintf(stderr, "level %d intro frame %zu: median %.2f ms, max %.2f ms\n", level, i + 1,
                         byFrame[i][byFrame[i].size() / 2], byFrame[i].back());
        }
    }
}
// Levels of 5x5 (3), 7x7 (500), 11x11 (1500) and 15x15 (2300) cells.
BENCHMARK(BM_GameScreenBoardIntroFrame)->Arg(3)->Arg(500)->Arg(1500)->Arg(2300)->Iterations(30)->Unit(benchmark::kMillisecond);

// Frames while a popup opens and closes: the exit popup over the door and the settings
// popup over the map (each open and close animation lasts about 0.2 s). The press that
// opens or closes the popup counts in the first frame, as it runs in that frame's update
// in the program.
void BM_GameScreenPopupFrame(benchmark::State& state) {
    Screen screen(250);
    screen.Frames(1.0);  // the door shows a moment before its back key is pressed
    int next = 0;
    std::map<std::string, std::vector<double>> byStep;
    const char* steps[] = {"ExitPopupOpen", "ExitPopupClose", "SettingsPopupOpen", "SettingsPopupClose"};
    int rasters = 0;  // pictures rasterised and texts laid out in the measured frames
    int texts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int step = next++ % 4;
        if (step == 2) screen.OpenMap();
        state.ResumeTiming();
        const auto pressed = Clock::now();
        if (step == 2) {
            screen.scene().OnClickSettings();
        } else {
            screen.scene().OnBackKey();  // the door's back key opens the exit popup, then closes the top popup
        }
        const double pressMs = Ms(pressed);
        for (int i = 0; i < 15; ++i) {
            const double ms = screen.Frame() + (i == 0 ? pressMs : 0.0);
            rasters += screen.newRasters;
            texts += screen.newTexts;
            if (std::getenv("QM_BENCH_TRACE") != nullptr && ms > 8.0)
                std::fprintf(stderr, "slow frame %.1f ms (update %.1f ms, %d new rasters, %d new texts) in %s, frame %d\n",
                             ms, screen.lastUpdateMs, screen.newRasters, screen.newTexts, steps[step], i);
            byStep[steps[step]].push_back(ms);
        }
        state.PauseTiming();
        screen.Frames(0.3);
        if (step == 3) {
            screen.scene().OnBackKey();  // the map's back key closes the door
            screen.Frames(0.6);
        }
        state.ResumeTiming();
    }
    for (auto& [step, times] : byStep) {
        std::sort(times.begin(), times.end());
        state.counters[step + "_p50_ms"] = times[times.size() / 2];
        state.counters[step + "_p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        state.counters[step + "_max_ms"] = times.back();
    }
    state.counters["atlas_MB"] = screen.AtlasMegabytes();
    state.counters["text_MB"] = screen.TextMegabytes();
    state.counters["new_rasters"] = rasters;
    state.counters["new_texts"] = texts;
}
BENCHMARK(BM_GameScreenPopupFrame)->Iterations(40)->Unit(benchmark::kMillisecond);

// Frames of the map's transitions to and from the tournament lobby (played on the
// canvas directly: the lobby as it shows before any answer of the score server).
void BM_GameScreenLobbyTransitionFrame(benchmark::State& state) {
    Screen screen(250);
    screen.OpenMap();
    int next = 0;
    std::map<std::string, std::vector<double>> byClip;
    for (auto _ : state) {
        if (!screen.Canvas().IsPlaying()) {
            state.PauseTiming();
            screen.Frames(0.6);
            screen.Canvas().Play(next++ % 2 == 0 ? "Stage To Tournament Lobby" : "Tournament Lobby To Stage");
            state.ResumeTiming();
        }
        byClip[screen.Canvas().currentState()].push_back(screen.Frame());
    }
    ClipPercentiles(state, byClip);
}
BENCHMARK(BM_GameScreenLobbyTransitionFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

// Frames of "Tournament Play To Tournament Lobby": a round's board (a 7x7 level, built as
// a round builds it, its intro played out) left by the exit control for the lobby.
void BM_GameScreenTournamentExitFrame(benchmark::State& state) {
    Screen screen(250);
    screen.OpenMap();
    int next = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        if (!screen.Canvas().IsPlaying() || screen.Canvas().currentState() != "Tournament Play To Tournament Lobby") {
            state.PauseTiming();
            screen.Canvas().Play("Tournament Lobby To Tournament Play");
            GameData::Instance()->stage = 500 + (next++ % 50);
            screen.scene().StartGame();
            GameData::Instance()->currentGameMode = GameData::Screen::TournamentGame;
            screen.Frames(1.5);  // the round's intro plays out
            state.ResumeTiming();
            const auto pressed = Clock::now();
            screen.scene().OnClickExitGame();
            const double pressMs = Ms(pressed);
            frames.push_back(screen.Frame() + pressMs);
            continue;
        }
        frames.push_back(screen.Frame());
    }
    Percentiles(state, frames);
}
BENCHMARK(BM_GameScreenTournamentExitFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

// True once the board's delayed build has drawn its stars.
bool BoardDrawn(const Board* board) {
    if (board == nullptr || board->cells.empty() || board->stage().lines.empty()) return false;
    const auto first = static_cast<std::size_t>(board->stage().lines.front().line.front());
    return first < board->cells.size() && board->cells[first] != nullptr && board->cells[first]->IsStar();
}

// The start of a level from the press on its map button to the first drawn frame of its
// board: p50 / p99 of 30 starts, and the first (cold) start alone (first_ms). The screen
// is built anew for each level, so the first start finds nothing of a board ready but what
// the map prepared while it stood idle: the map shows for its opening (`Screen::OpenMap`)
// and then stands idle kIdleMapSeconds before the first press, about the time a player
// takes to find the button and press it (QM_BENCH_IDLE_MAP=SECONDS for another time).
// With QM_BENCH_TRACE=1 every frame of a start over 12 ms, and every frame of the first,
// is printed with what it did (pictures rasterised, labels rendered).
constexpr double kIdleMapSeconds = 0.5;

void BM_LevelStartFromTheMapButton(benchmark::State& state) {
    const auto level = static_cast<std::int32_t>(state.range(0));
    Screen screen(2300);
    screen.OpenMap();
    const char* idle = std::getenv("QM_BENCH_IDLE_MAP");
    screen.Frames(idle != nullptr ? std::atof(idle) : kIdleMapSeconds);
    const bool trace = std::getenv("QM_BENCH_TRACE") != nullptr;
    std::vector<double> starts;
    double frames = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string why;
        engine::Node* button = StageScroll::Shown(screen.world())->RevealButton(level, &why);
        if (button == nullptr) {
            state.SkipWithError(why.c_str());
            break;
        }
        screen.Frame();
        const engine::Vec2 at = button->TransformPoint(button->rect().center());
        state.ResumeTiming();
        // The press is dispatched in the next frame; the board draws once its cells exist.
        const auto start = Clock::now();
        screen.world().input().PointerDown(0, at);
        screen.world().input().PointerUp(0, at);
        int n = 0;
        do {
            const double ms = screen.Frame();
            ++n;
            if (trace && (ms > 12.0 || starts.empty()))
                std::fprintf(stderr, "level %d start %zu: frame %d %.1f ms (update %.1f ms, %d new rasters, %d new texts)\n",
                             level, starts.size() + 1, n, ms, screen.lastUpdateMs, screen.newRasters, screen.newTexts);
        } while (!BoardDrawn(screen.scene().board()) && n < 30);
        starts.push_back(Ms(start));
        frames += n;
        state.PauseTiming();
        screen.scene().OnClickExitGame();
        screen.Frames(1.0);
        state.ResumeTiming();
    }
    if (!starts.empty()) state.counters["first_ms"] = starts.front();
    Percentiles(state, starts);
    state.counters["frames"] = frames / static_cast<double>(std::max<std::size_t>(starts.size(), 1));
    state.counters["atlas_MB"] = screen.AtlasMegabytes();
}
BENCHMARK(BM_LevelStartFromTheMapButton)->Arg(1)->Arg(500)->Arg(1500)->Arg(2300)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
