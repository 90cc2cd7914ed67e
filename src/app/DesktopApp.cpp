/*
 * Owns the desktop process from SDL start-up to exit and drives the game one frame at a time. Run
 * first calls Init for the window, stores, clock, audio and renderer, then SetUpWorld, which hands
 * raw pointers to them to the world and loads the splash scene. Each turn of the loop then steps
 * the script, handles events, ticks the world, draws, takes pictures and presents. Callbacks
 * seldom act at once: they clear running_ or leave a pending request that the loop picks up at a
 * fixed point. Teardown has an order of its own, because those raw pointers must stay valid while
 * the world lives.
 */
#include "app/DesktopApp.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/CoreComponents.h"
#include "app/AppServices.h"
#include "app/ScreenQuery.h"
#include "app/ScriptPlayer.h"
#include "app/StateReport.h"
#include "app/TournamentSetup.h"
#include "platform/http/CurlHttpClient.h"
#include "board/Board.h"
#include "engine/ComponentRegistry.h"
#include "game/GameLaunch.h"
#include "game/GameScene.h"
#include "game/StageProgress.h"
#include "services/SplashScene.h"
#include "board/Cell.h"
#include "board/SpritePool.h"
#include "board/StageFile.h"
#include "engine/EventSystem.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Random.h"
#include "platform/box2d/Box2dPhysicsWorld.h"
#include "platform/files/DataPaths.h"
#include "platform/files/FileResourceStore.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "platform/headless/MemoryResourceStore.h"
#include "platform/headless/RecordingAudio.h"
#include "platform/local/SystemWallClock.h"
#include "platform/local/AnalyticsLogFile.h"
#include "platform/local/AttributionLogFile.h"
#include "platform/sdl/CjkFont.h"
#include "platform/sdl/FrameLimiter.h"
#include "platform/sdl/SceneRenderer.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sqlite/SqlitePreferenceStore.h"
#include "player/GameData.h"
#include "player/MusicManager.h"
#include "player/SFXManager.h"
#include "shell/Indicator.h"
#include "shell/Localization.h"
#include "shell/PrefabPool.h"
#include "shell/ScreenInfo.h"

namespace {

// The drag threshold a phone toolkit uses: half a centimetre at the screen's density.
constexpr float kDragThresholdCm = 0.5F;
// Counted in frames: at 60 frames a second, 10000 of them are about 167 seconds.
constexpr std::size_t kMemorySampleEvery = 10000;

// Nullopt means the file could not be opened; an empty file gives an empty string. StartScript
// relies on the difference to choose its error message. Binary mode keeps line endings as they are
// on disk.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A focus or visibility change of the window that the input script did not post.
bool IsDesktopFocusChange(const SDL_Event& event) {
    // These two are event types of their own and carry no window data, so they are tested before
    // event.window is read.
    if (event.type == SDL_APP_WILLENTERBACKGROUND || event.type == SDL_APP_DIDENTERFOREGROUND) return true;
    // Events marked with kScriptedFocus are the script's own and have to get through; without this
    // test HandleEvent would drop them together with the desktop's.
    if (event.type != SDL_WINDOWEVENT || event.window.data1 == ScriptPlayer::kScriptedFocus) return false;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace {
// The language of the user's locale ($LC_ALL, $LC_MESSAGES, $LANG: the first one set).
std::string DeviceLanguage() {
    // A variable that is set but empty counts as unset. With LC_ALL empty, LC_MESSAGES missing and
    // LANG=de_DE.UTF-8, the value of LANG is used. The first non-empty value decides, whatever
    // LanguageFromLocale makes of it.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return Localization::LanguageFromLocale(value);
        }
    }
    return {};
}
}  // namespace

// The controller of the game scene until the game screen replaces it.

DesktopApp::DesktopApp(AppOptions options, std::chrono::steady_clock::time_point processStart)
    : options_(std::move(options)), processStart_(processStart) {}

// The resets are written out because the default member order would not do: it destroys the
// services before the world, and the window, renderer and audio after this body, when SDL_Quit has
// already run. The pointers may be null here, since Init can fail halfway. The members not named,
// such as resources_ and physics_, go after the body and so outlive their users.
DesktopApp::~DesktopApp() {
    // The tree goes first (its components use the services), then the services: the
    // preference store commits what is left as it closes.
    script_.reset();
    // Built on the world's input object, so it has to go before world_.
    input_.reset();
    // HTTP answers go to the world's queue: the client stops first. The other services
    // outlive the tree, whose managers let go of them as they are destroyed.
    if (services_) services_->Shutdown();
    // Holds the world and the HTTP client that services_ owns, so it goes before both.
    tournament_.reset();
    world_.reset();
    services_.reset();
    // Draws through the window's SDL renderer and keeps a raw window pointer in screenSurface, so
    // it goes before window_.
    renderer_.reset();
    window_.reset();
    audio_.reset();
    prefs_.reset();
    // Set once SDL_Init has succeeded; a start that failed there has nothing to shut down.
    if (sdlStarted_) {
        IMG_Quit();
        SDL_Quit();
    }
}

// Builds what the world will point to, in order of dependence. On false the object is left half
// built; Run then returns 1 and the destructor releases what exists.
bool DesktopApp::Init() {
    // Offscreen is wider than headless. A screenshot run without a window is offscreen, so it
    // needs no video system and stays silent, but the choices below that test options_.headless
    // still treat it as a normal run.
    const bool offscreen = options_.headless || (!options_.screenshot.empty() && !options_.window);
    Uint32 systems = SDL_INIT_EVENTS | SDL_INIT_TIMER;
    if (!offscreen) systems |= SDL_INIT_VIDEO;
    if (SDL_Init(systems) != 0) {
        engine::LogError("quillmere: SDL did not start: {}", SDL_GetError());
        return false;
    }
    sdlStarted_ = true;
    IMG_Init(IMG_INIT_PNG);

    platform::sdl::SdlWindow::Options w;
    w.width = options_.width;
    w.height = options_.height;
    w.offscreen = offscreen;
    w.offscreenScale = options_.scale;
    w.software = options_.software;
    window_ = std::make_unique<platform::sdl::SdlWindow>(w);
    if (!window_->ok()) {
        engine::LogError("quillmere: cannot draw: {}", window_->error());
        return false;
    }
    engine::LogInfo("quillmere: {}x{} pixels, {} renderer{}", window_->pixelWidth(), window_->pixelHeight(),
                    window_->rendererName(), window_->vsync() ? " with vsync" : "");

    // A missing assets folder does not stop the start. Both branches leave resources_ set, because
    // the audio and the renderer below dereference it.
    if (auto root = platform::FindAssetsRoot()) {
        resources_ = std::make_unique<platform::FileResourceStore>(*root);
    } else {
        engine::LogError("quillmere: no assets folder found (set QM_ASSETS_DIR); nothing to draw or play");
        resources_ = std::make_unique<platform::MemoryResourceStore>();
    }
    // The data folder is tested before headless, so a headless run that names one keeps its player
    // instead of starting fresh.
    if (!options_.dataDir.empty()) {
        // A data folder named on the command line: its player, kept between runs (headless too).
        std::error_code made;
        std::filesystem::create_directories(options_.dataDir, made);
        prefs_ = std::make_unique<platform::SqlitePreferenceStore>(std::filesystem::path(options_.dataDir) / "prefs.db");
    } else if (options_.headless) {
        // A headless run starts from a fresh player every time, so it is repeatable and
        // never touches the player's own progress.
        prefs_ = std::make_unique<platform::MemoryPreferenceStore>();
    } else {
        prefs_ = std::make_unique<platform::SqlitePreferenceStore>(platform::DefaultPreferencesPath());
    }
    // Reports are stamped with the world's calendar (virtual in scripted runs).
    const auto now = [this]() -> std::int64_t {
        // Looked up at each call, not captured: world_ is still null during Init, and until
        // SetUpWorld creates it the system clock answers.
        if (world_ && world_->wallClock) return world_->wallClock->NowUnixMillis();
        return platform::SystemWallClock().NowUnixMillis();
    };
    analytics_ = std::make_unique<platform::AnalyticsLogFile>(
        platform::AnalyticsLogFile::PathIn(platform::DefaultUserDataDir()), now);
    attribution_ = std::make_unique<platform::AttributionLogFile>(
        platform::AttributionLogFile::PathIn(platform::DefaultUserDataDir()), now);
    physics_ = std::make_unique<platform::Box2dPhysicsWorld>();
    // The seed is tested for presence, not for its value, so 0 is a seed like any other.
    random_ = options_.seed ? std::make_unique<platform::SeededRandom>(*options_.seed)
                            : std::make_unique<platform::SeededRandom>();
    // On the virtual clock the calendar moves with the frames too (the world's own clock).
    if (!options_.virtualClock) wallClock_ = std::make_unique<platform::SystemWallClock>();
    if (offscreen || options_.virtualClock) {
        // Scripted and headless runs stay silent (and never depend on a sound device).
        audio_ = std::make_unique<platform::RecordingAudio>();
    } else {
        audio_ = std::make_unique<platform::sdl::SdlAudio>(*resources_);
    }
    renderer_ = std::make_unique<platform::sdl::SceneRenderer>(window_->renderer(), *resources_);
    renderer_->layerRotations = window_->software();
    renderer_->software = window_->software();
    // Asks the window at each call instead of keeping a surface. The captured pointer is raw, so
    // the renderer must not outlive the window.
    renderer_->screenSurface = [window = window_.get()] { return window->softwareSurface(); };
    return true;
}

// The order matters: platform pointers first, then component classes and language, then the launch
// settings and services, and the first scene after all of them. The world receives plain pointers;
// this object stays their owner.
void DesktopApp::SetUpWorld() {
    world_ = std::make_unique<engine::World>();
    engine::World::SetCurrent(world_.get());
    world_->prefs = prefs_.get();
    world_->resources = resources_.get();
    world_->audio = audio_.get();
    world_->physics = physics_.get();
    world_->random = random_.get();
    // Without a wallClock_ the world keeps the clock it was made with. The away hook compares
    // against that one to see whether it may move the calendar.
    if (wallClock_) world_->wallClock = wallClock_.get();
    world_->analytics = analytics_.get();
    world_->attribution = attribution_.get();
    // Headless runs draw only the frames they take pictures of: nothing to get ready.
    if (!options_.headless) world_->pictures = renderer_.get();

    RegisterCoreComponents();
    Localization::ConfigureDevice(DeviceLanguage(), platform::sdl::FindCjkFont().has_value());
    // Comes after ConfigureDevice so that a language named in the options has the last word over
    // the locale.
    if (!options_.language.empty()) Localization::SetLanguage(options_.language);
    engine::Node* events = world_->CreateNode("EventSystem");
    events->survivesSceneSwitch = true;  // input works the same in every scene
    auto* system = events->AddComponent<engine::EventSystem>();
    // Centimetres to inches to pixels, cut to a whole number: at 96 dpi, 0.5 * 96 / 2.54 = 18.9
    // gives 18 pixels.
    system->pixelDragThreshold = static_cast<int>(kDragThresholdCm * window_->dpi() / 2.54F);
    eventSystem_ = events;

    GameLaunch launch;
    launch.level = options_.level;
    // Autoplay solves boards, it presses no door: without a level it starts on the player's next one.
    if (options_.autoplay && launch.level == 0 && options_.levelFile.empty()) {
        launch.level = StageProgress::NextLevel(prefs_.get());
    }
    // Just clears the flag. Quitting during a tick lets that frame be drawn and presented before
    // the loop ends; quitting while events are handled skips the rest of the frame.
    launch.quit = [this] { running_ = false; };
    launch.tournament = options_.tournament;
    if (!options_.levelFile.empty()) {
        // A level file that does not load is not fatal: fixedStage stays unset, the reason is
        // logged and the launch goes on.
        std::string error;
        auto stage = StageFile::LoadFile(options_.levelFile, &error);
        if (stage) {
            launch.fixedStage = std::move(stage);
        } else {
            engine::LogError("Level file \"{}\" not played: {}; playing the classic levels",
                             options_.levelFile, error);
        }
    }
    // Published before any scene is loaded, so the settings are complete by the time a scene can
    // read them. launch is moved from and must not be used afterwards.
    GameLaunch::Current() = std::move(launch);

    AppServices::Options services;
    services.headless = options_.headless;
    services.adFree = options_.adFree;
    // Written back into options_ so that the services here and TournamentSetup below work with the
    // same address.
    options_.serverUrl = TournamentSetup::ResolveServerUrl(*prefs_, options_);
    services.serverUrl = options_.serverUrl;
    services.headlessNetwork = options_.serverGiven;
    services.httpTimeoutMs = options_.httpTimeoutMs;
    services.httpConnectTimeoutMs = options_.httpConnectTimeoutMs;
    services.headlessKeepsData = !options_.dataDir.empty();
    services.dataDir = options_.dataDir.empty() ? platform::DefaultUserDataDir() : std::filesystem::path(options_.dataDir);
    // The standard banner: 100 canvas units high at the window's pixel density.
    services.bannerHeightPixels = 100.0F * static_cast<float>(window_->pixelHeight()) / 1280.0F;
    // 320 dpi gives 2.0. A window that reports no density gives 1.0 instead of a zero or negative
    // scale.
    services.density = window_->dpi() > 0.0F ? window_->dpi() / 160.0F : 1.0F;
    services.quit = [this] { running_ = false; };
    services_ = std::make_unique<AppServices>(services, *world_);
    services_->Install();
    // Borrows the HTTP client from services_, so it can be created only after the services.
    tournament_ = std::make_unique<TournamentSetup>(*world_, services_->http(), options_.serverUrl);
    // Start-up runs in the splash scene; it switches to the game scene by itself.
    if (world_->LoadScene(SplashScene::kSceneEntry) == nullptr) {
        engine::LogError("quillmere: the splash scene did not load; starting the game scene");
        world_->LoadScene(SplashScene::kGameSceneEntry);
    }
    // Needed before the first frame and before onWorldReady, so that the input mapping and
    // ScreenInfo already match the window when outside code sees the world.
    FollowSurfaceSize();
    if (onWorldReady) onWorldReady(*world_);
}

// Brings everything that depends on the window's size up to date in one place. It is called on a
// resize and once per frame, so the unchanged case has to return early.
void DesktopApp::FollowSurfaceSize() {
    const auto viewport = platform::sdl::CanvasViewport::Fit(window_->pixelWidth(), window_->pixelHeight());
    // The flag forces the first call through, even if the fitted viewport happens to equal the one
    // the renderer started with.
    if (surfaceKnown_ && viewport == renderer_->viewport()) return;
    surfaceKnown_ = true;
    renderer_->SetViewport(viewport);
    world_->input().mapping = viewport.ScreenMapping();
    ScreenInfo::width = static_cast<float>(window_->pixelWidth());
    ScreenInfo::height = static_cast<float>(window_->pixelHeight());
    ScreenInfo::safeArea = {0.0F, 0.0F, ScreenInfo::width, ScreenInfo::height};  // a window has no insets
    ScreenInfo::canvasSize = viewport.canvasSize;
    // During the splash there is no game scene to resize; the size is then kept in the renderer,
    // the input mapping and ScreenInfo.
    if (GameScene* front = Front()) front->node()->SetSizeDelta(viewport.canvasSize);
}

// Goes from canvas to pixels, then to the window units that SDL mouse events use. A point at pixel
// 400,300 with 2 pixels per unit becomes 200,150. HandleEvent's debug output multiplies by the
// same factor to go the other way.
engine::Vec2 DesktopApp::CanvasToWindow(engine::Vec2 canvas) const {
    const engine::Vec2 px = renderer_->viewport().CanvasToPixels().Apply(canvas);
    const engine::Vec2 s = window_->pixelsPerWindowUnit();
    return {px.x / s.x, px.y / s.y};
}

// Losing focus and being minimized can both report a pause; the guard lets the first one act, so
// the world and the music are not paused twice. Run stops ticking while paused_ is set.
void DesktopApp::Pause() {
    if (paused_) return;
    paused_ = true;
    if (prefs_) prefs_->OnPause();
    if (audio_) audio_->PauseMusic();
    if (world_) world_->SetApplicationPaused(true);
    engine::LogInfo("quillmere: paused");
}

void DesktopApp::Resume() {
    if (!paused_) return;
    paused_ = false;
    if (audio_) audio_->ResumeMusic();
    if (world_) world_->SetApplicationPaused(false);
    engine::LogInfo("quillmere: resumed");
}

// Events pass through in a fixed order: the script's filter, then the input object, then the
// letter keys. An event taken by one step does not reach the next.
void DesktopApp::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN && std::getenv("QM_DEBUG_INPUT") != nullptr) {
        const engine::Vec2 s = window_->pixelsPerWindowUnit();
        const engine::Vec2 canvas =
            world_->input().mapping.ToCanvas({event.button.x * s.x, event.button.y * s.y});
        // The same kind of lookup ControlToWindow uses, so the log shows which node lies on top at
        // the pressed point.
        engine::Node* hit = world_->input().Raycast(canvas);
        engine::LogInfo("debug: press {},{} -> canvas {},{} -> {}", event.button.x, event.button.y, canvas.x,
                        canvas.y, hit != nullptr ? hit->Path() : std::string("nothing"));
    }
    if (script_ && IsDesktopFocusChange(event)) return;  // the script alone decides pauses
    if (input_->Handle(event)) return;
    // Key repeats are ignored, so holding a key acts once.
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        // Null during the splash, when L is the one letter that still does something.
        GameScene* front = Front();
        if (front != nullptr && event.key.keysym.sym == SDLK_h) front->OnClickHint();
        if (front != nullptr && event.key.keysym.sym == SDLK_r) front->OnClickRestart();
        if (front != nullptr && event.key.keysym.sym == SDLK_g) front->OnClickGameCenter();
        if (front != nullptr && event.key.keysym.sym == SDLK_s) front->OnClickShare();
        if (front != nullptr && event.key.keysym.sym == SDLK_n) front->OnClickNextStage();
        if (event.key.keysym.sym == SDLK_l) NextLanguage();
    }
}

// Has to run between drawing and presenting. A failed save sets the exit status to 1 but does not
// end the game.
void DesktopApp::TakeScreenshot(const std::string& path) {
    if (std::getenv("QM_DEBUG_INPUT") != nullptr) {
        if (engine::Node* n = world_->Find("Scene_Game/Canvas/BoardLayer/Board/FingerCircle")) {
            const auto p = n->WorldPosition();
            engine::LogInfo("debug: finger circle active {} at {},{} size {},{}", n->activeSelf(), p.x, p.y,
                            n->size().x, n->size().y);
        }
    }
    if (window_->SavePng(path)) {
        engine::LogInfo("quillmere: screenshot {}", path);
    } else {
        engine::LogError("quillmere: {}", window_->error());
        status_ = 1;
    }
}

// Leaves script_ null when the input file cannot be read or parsed, which Run turns into exit
// status 2. With autoplay and no input file the command list is simply empty.
void DesktopApp::StartScript() {
    std::vector<InputCommand> commands;
    if (!options_.input.empty()) {
        std::string error;
        const auto text = ReadFile(options_.input);
        // Unreadable and malformed files both end up as nullopt; text tells them apart for the
        // message.
        auto parsed = text ? InputScript::Parse(*text, &error) : std::nullopt;
        if (!parsed) {
            engine::LogError("quillmere: input script \"{}\" not played: {}", options_.input,
                             text ? error : "cannot read the file");
            return;
        }
        commands = std::move(*parsed);
    }
    ScriptPlayer::Hooks hooks;
    // The hooks call Front() at the time of use, because the splash is still running when they are
    // made and no board exists yet.
    hooks.board = [this]() -> Board* {
        GameScene* front = Front();
        return front != nullptr ? front->board() : nullptr;
    };
    hooks.cellToWindow = [this](std::int32_t k) -> std::optional<engine::Vec2> {
        Board* board = Front() != nullptr ? Front()->board() : nullptr;
        // An index outside the board, or an empty slot below, gives no position instead of a bad
        // read.
        if (board == nullptr || k < 0 || k >= static_cast<std::int32_t>(board->cells.size()))
            return std::nullopt;
        Cell* cell = board->cells[static_cast<std::size_t>(k)];
        if (cell == nullptr) return std::nullopt;
        const engine::Node* node = cell->node();
        return CanvasToWindow(node->TransformPoint(node->rect().center()));
    };
    // Just remembers the path; Run takes the picture after this frame is drawn. A second request
    // before then replaces the first.
    hooks.screenshot = [this](const std::string& path) { pendingScreenshot_ = path; };
    hooks.mark = [this](bool on) { profile_.SetMarking(on); };
    hooks.quit = [this] { running_ = false; };
    hooks.controlToWindow = [this](const std::string& name, std::string* why) { return ControlToWindow(name, why); };
    hooks.state = [this] { pendingState_ = true; };
    // Blocks the frame loop while requests are in flight, so no frame runs meanwhile. With
    // timeouts of 5000 and 2000 ms it gives up after 8000 ms. Without an HTTP client it returns at
    // once.
    hooks.settle = [this] {
        // Bounded by the longest a request may take, so a server that never answers ends it too.
        platform::CurlHttpClient* http = services_ ? services_->http() : nullptr;
        const auto limit = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(options_.httpTimeoutMs + options_.httpConnectTimeoutMs + 1000);
        while (http != nullptr && http->InFlight() > 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // Reports failure through why, which must not be null here.
    hooks.typeText = [this](const std::string& text, std::string* why) {
        if (world_->input().focus().Get() == nullptr) {
            *why = "no input field has the focus (tap one first)";
            return false;
        }
        if (!world_->input().SubmitText(text)) {
            *why = "it is not valid UTF-8";
            return false;
        }
        return true;
    };
    // Does nothing when the world runs on the system clock, which cannot be moved.
    hooks.away = [this](double seconds) {
        // Away, the calendar moves on while the game's own clocks stand still.
        if (world_->wallClock == &world_->virtualWallClock()) world_->virtualWallClock().AdvanceSeconds(seconds);
    };
    // Zero stands for no SDL window, as SDL itself uses it for an invalid window id.
    hooks.windowId = window_->window() != nullptr ? SDL_GetWindowID(window_->window()) : 0;
    script_ =
        std::make_unique<ScriptPlayer>(std::move(commands), options_.autoplay, options_.profile, hooks);
}

// Turns a control's name into the window point a script should press. Nullopt means the control
// was not found or takes no presses.
std::optional<engine::Vec2> DesktopApp::ControlToWindow(const std::string& name, std::string* why) const {
    engine::Node* control = ScreenQuery::FindControl(*world_, name, why);
    if (control == nullptr) return std::nullopt;
    if (!ScreenQuery::IsInteractable(*control)) {
        if (why != nullptr) *why = "\"" + name + "\" does not take presses now (" + control->Path() + ")";
        return std::nullopt;
    }
    const engine::Vec2 centre = control->TransformPoint(control->rect().center());
    // A hit on the control or on one of its children counts as reaching it. Anything else is
    // logged and the point is still returned, so the press goes to whatever lies on top.
    if (engine::Node* hit = world_->input().Raycast(centre); hit != control && (hit == nullptr || !hit->IsChildOf(control))) {
        engine::LogInfo("input script: {} is covered here by {}", name, hit != nullptr ? hit->Path() : "nothing");
    }
    return CanvasToWindow(centre);
}

// Searched anew at each call and not cached, so a scene switch cannot leave a stale pointer
// behind.
GameScene* DesktopApp::Front() const { return world_ ? world_->FindComponent<GameScene>() : nullptr; }

void DesktopApp::NextLanguage() {
    const std::vector<std::string> languages = Localization::Languages();
    // With no languages the index below would be 0 and would read past the end of the list.
    if (languages.empty()) return;
    const auto it = std::find(languages.begin(), languages.end(), Localization::Language());
    // Wraps around: with three languages, index 2 gives (2 + 1) % 3 = 0. A current language that
    // is not in the list also starts again at 0.
    const std::size_t next =
        it == languages.end() ? 0 : (static_cast<std::size_t>(it - languages.begin()) + 1) % languages.size();
    Localization::SetLanguage(languages[next]);
}

// Called after each frame until startupMs_ is set; -1 marks a time not seen yet. If the wait runs
// from 400 to 2400 ms and the game scene appears at 2900 ms, the result is 2900 - 2000 = 900 ms.
void DesktopApp::TrackStartup() {
    const double now =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart_).count();
    const SplashScene* splash = world_->FindComponent<SplashScene>();
    if (splash != nullptr) {
        if (splash->waitingForGameScene() && splashWaitStartMs_ < 0.0) splashWaitStartMs_ = now;
        if (!splash->waitingForGameScene() && splashWaitStartMs_ >= 0.0 && splashWaitEndMs_ < 0.0) {
            splashWaitEndMs_ = now;
        }
        return;
    }
    if (Front() == nullptr) return;
    // If the splash vanished between two frames while still waiting, its end is taken as now. This
    // has to test the start before the next line turns an unset start into 0; a splash that never
    // waited then gets 0 and 0, and nothing is subtracted.
    if (splashWaitEndMs_ < 0.0) splashWaitEndMs_ = splashWaitStartMs_ >= 0.0 ? now : 0.0;
    if (splashWaitStartMs_ < 0.0) splashWaitStartMs_ = 0.0;
    startupMs_ = now - (splashWaitEndMs_ - splashWaitStartMs_);
    engine::LogInfo("quillmere: game scene after {:.1f} ms of start-up (the splash's wait excluded)", startupMs_);
}

// The early returns leave before the first frame. After that, each way out of the loop reaches the
// flush at the end, and status_ carries the result.
int DesktopApp::Run() {
    if (!Init()) return 1;
    SetUpWorld();

    platform::sdl::SdlInput::Handlers handlers;
    handlers.back = [this] {
        if (GameScene* front = Front()) {
            front->OnBackKey();
        } else {
            running_ = false;  // the splash has no back handling of its own
        }
    };
    handlers.pause = [this] { Pause(); };
    handlers.resume = [this] { Resume(); };
    handlers.quit = [this] { running_ = false; };
    handlers.resized = [this] { FollowSurfaceSize(); };
    // The size and scale are passed as functions, so a resize or a change of density is seen
    // without rebuilding the input object.
    input_ = std::make_unique<platform::sdl::SdlInput>(
        world_->input(), [this] { return window_->pixelsPerWindowUnit(); },
        [this] {
            return engine::Vec2{static_cast<float>(window_->pixelWidth()),
                                static_cast<float>(window_->pixelHeight())};
        },
        handlers);

    if (!options_.input.empty() || options_.autoplay) {
        StartScript();
        if (!script_) return 2;
    }

    platform::sdl::FrameLimiter limiter(60.0);
    using Clock = std::chrono::steady_clock;
    auto previous = Clock::now();
    std::size_t frames = 0;
    bool scriptFinished = false;
    while (running_) {
        const auto frameStart = Clock::now();
        if (script_) {
            // Runs before the events are polled, so what the script posts is handled in this same
            // frame.
            script_->Step();
            if (script_->failed()) {
                status_ = 2;
                break;
            }
            // scriptFinished makes this happen once. At frames = 120 a headless run gets the limit
            // 121 and ends with this frame, while a windowed one gets 180. A limit given in the
            // options is left alone.
            if (script_->done() && !scriptFinished) {
                scriptFinished = true;
                // A script without --frames ends with this frame headless, else one second
                // after its last command (so the window shows how it ended).
                if (options_.frames == 0) options_.frames = static_cast<int>(frames) + (options_.headless ? 1 : 60);
            }
        }
        SDL_Event event;
        // While paused the loop sleeps up to 100 ms for an event instead of spinning. Runs on the
        // virtual clock skip this, since they must not depend on real time.
        if (paused_ && !options_.virtualClock) {
            if (SDL_WaitEventTimeout(&event, 100) != 0) HandleEvent(event);
        }
        while (SDL_PollEvent(&event) != 0) HandleEvent(event);
        // Quitting here leaves the frame unticked and undrawn.
        if (!running_) break;
        FollowSurfaceSize();

        const double dt = options_.virtualClock
                              ? ScriptPlayer::kFrameSeconds
                              : std::chrono::duration<double>(frameStart - previous).count();
        // Moves on during a pause too. Otherwise the first tick after a long pause would receive
        // the whole pause as one step.
        previous = frameStart;
        // A paused frame is still drawn and counted; only the world stands still.
        if (!paused_) world_->Tick(dt);
        // frames is raised further down, hence the + 1. A limit of 0 means no limit.
        const bool last = options_.frames > 0 && frames + 1 >= static_cast<std::size_t>(options_.frames);
        // Headless, only frames that end in a picture are drawn.
        const bool draw = !options_.headless || !pendingScreenshot_.empty() || (last && !options_.screenshot.empty());
        if (draw) {
            renderer_->Draw(*world_);
            // The renderer may queue its work until presenting; count it as this frame's.
            SDL_RenderFlush(window_->renderer());
        }
        if (pendingState_) {
            pendingState_ = false;
            // Printed after the tick, so the line describes the world as this frame left it. The
            // flush lets a program reading the output see it right away.
            const std::string line = StateReport::Line(*world_) + "\n";
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
        // Taken before presenting and before the limiter, so waiting for vsync or for the next
        // frame does not count as work.
        const double cpuMs = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
        ++frames;
        profile_.AddFrame(cpuMs);
        if (options_.profile) profile_.SampleMemory(frames, kMemorySampleEvery);
        // Before Present, because SDL does not promise that the back buffer keeps its content
        // afterwards.
        if (!pendingScreenshot_.empty()) {
            TakeScreenshot(pendingScreenshot_);
            pendingScreenshot_.clear();
        }
        if (last && !options_.screenshot.empty()) TakeScreenshot(options_.screenshot);
        if (draw) window_->Present();
        if (frames == 1) {
            profile_.SetFirstFrameMs(
                std::chrono::duration<double, std::milli>(Clock::now() - processStart_).count());
        }
        if (startupMs_ < 0.0) TrackStartup();
        // Leaves before the limiter, so the last frame waits for nothing.
        if (last) break;
        if (!options_.virtualClock) limiter.Wait();
    }
    // Autoplay runs are left out of this warning.
    if (script_ && !script_->done() && !options_.autoplay) {
        engine::LogWarning("quillmere: the game ended before the input script did ({})", script_->next());
    }
    if (options_.profile) {
        profile_.SampleMemory(0, 1);
        const auto& stats = renderer_->lastFrame();
        std::fputs(profile_.Report().c_str(), stdout);
        std::printf(
            "profile: last frame %d quads in %d batches, %d labels; %zu sprite textures (%.1f MiB of %.0f); "
            "renderer %s\n",
            stats.quads, stats.batches, stats.labels, renderer_->atlas().pageCount(),
            static_cast<double>(renderer_->atlas().bytes()) / 1048576.0,
            static_cast<double>(renderer_->atlas().byteBudget()) / 1048576.0,
            window_->rendererName().c_str());
        if (const GameScene* front = Front()) {
            std::printf("profile: levels cleared %d, last level %d\n", front->levelsCleared(), GameData::Instance()->stage);
        }
        // Still negative when the run ended before the game scene appeared; there is then no time
        // to report.
        if (startupMs_ >= 0.0) {
            std::printf("profile: start-up to the game scene's first frame %.1f ms (the splash's %.1f s excluded)\n",
                        startupMs_, SplashScene::kSplashSeconds);
        }
    }
    if (prefs_) prefs_->Flush();
    return status_;
}
