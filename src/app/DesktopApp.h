#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppOptions.h"
#include "app/FrameProfile.h"
#include "engine/Math.h"
#include "engine/NodeHandle.h"

namespace engine {
class World;
}
namespace platform {
class AnalyticsLogFile;
class AttributionLogFile;
class Audio;
class PhysicsWorld;
class PreferenceStore;
class Random;
class ResourceStore;
class WallClock;
}  // namespace platform
namespace platform::sdl {
class SceneRenderer;
class SdlInput;
class SdlWindow;
}  // namespace platform::sdl
class AppServices;
class TournamentSetup;
class GameScene;
class ScriptPlayer;

// The desktop game: SDL, the window, the services, the world with the temporary front
// end, and the frame loop (events, one world frame, drawing, presenting, the 60 fps cap).
// With a virtual clock every frame is exactly 1/60 s and nothing waits, so scripted runs
// and screenshots come out the same every time.
class DesktopApp {
public:
    DesktopApp(AppOptions options, std::chrono::steady_clock::time_point processStart);
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Runs until the window closes, the back key, the script's quit or --frames. Returns
    // the process exit status: 0, 1 when drawing or a screenshot failed, 2 when the input
    // script could not be read or one of its commands could not run.
    int Run();

    // Called once the world and the front end are set up, before the first frame (tests
    // add their own pieces here).
    std::function<void(engine::World&)> onWorldReady;

private:
    bool Init();
    void SetUpWorld();
    void FollowSurfaceSize();
    void HandleEvent(const SDL_Event& event);
    void Pause();
    void Resume();
    void TakeScreenshot(const std::string& path);
    void StartScript();
    [[nodiscard]] std::optional<engine::Vec2> ControlToWindow(const std::string& name, std::string* why) const;
    [[nodiscard]] engine::Vec2 CanvasToWindow(engine::Vec2 canvas) const;
    // The front end of the game scene, or nullptr while the splash is shown.
    [[nodiscard]] GameScene* Front() const;
    // The L key: the next language of the tables.
    static void NextLanguage();
    // Follows the start-up for the profile: the time to the game scene's first frame,
    // without the splash's wait.
    void TrackStartup();

    AppOptions options_;
    std::chrono::steady_clock::time_point processStart_;
    std::unique_ptr<platform::ResourceStore> resources_;
    std::unique_ptr<platform::PreferenceStore> prefs_;
    std::unique_ptr<platform::AnalyticsLogFile> analytics_;
    std::unique_ptr<platform::AttributionLogFile> attribution_;
    std::unique_ptr<platform::PhysicsWorld> physics_;
    std::unique_ptr<platform::Random> random_;
    std::unique_ptr<platform::Audio> audio_;
    std::unique_ptr<platform::WallClock> wallClock_;  // null: the world's virtual one
    std::unique_ptr<platform::sdl::SdlWindow> window_;
    std::unique_ptr<platform::sdl::SceneRenderer> renderer_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<platform::sdl::SdlInput> input_;
    std::unique_ptr<ScriptPlayer> script_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<TournamentSetup> tournament_;
    double startupMs_ = -1.0;        // program start to the game scene's first frame, wait excluded
    double splashWaitStartMs_ = -1.0;
    double splashWaitEndMs_ = -1.0;
    engine::NodeHandle eventSystem_;
    FrameProfile profile_;
    bool running_ = true;
    bool paused_ = false;
    bool sdlStarted_ = false;
    bool surfaceKnown_ = false;
    int status_ = 0;
    std::string pendingScreenshot_;
    bool pendingState_ = false;
};
