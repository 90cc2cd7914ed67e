#pragma once

// Helpers of the picture tests that run the real program: buttons a script taps to open
// what no screen opens yet, one run of the program on a picture script, and brightness
// reads of the pictures it took.

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace shotsupport {

// Moves its node onto the game screen once the game scene has loaded (after the splash):
// last in the screen's canvas, so above the door, the map and the level on every screen
// and below the popups.
class JoinOverlay : public engine::Component {
protected:
    void Update(float) override {
        if (node()->parent() != nullptr) return;
        if (engine::Node* overlay = world().Find("Scene_Game/animCanvas")) node()->SetParent(overlay);
    }
};

// The game screen's popup layer, or nullptr before the game scene has loaded.
inline engine::Node* PopupLayer(engine::World& world) { return world.Find("Scene_Game/uiPopup"); }

// One picture of a picture test: what the script taps to open it and how it leaves it.
struct Shot {
    const char* file;    // picture name without ".png"
    const char* opener;  // the opener button the script taps
    const char* leave;   // how the script closes it again: "back", "tap NAME" or ""
    std::function<void(engine::World&)> open;
};

// Small see-through buttons along the top edge, one per shot from left to right, so the
// script opens each picture's subject by tapping its opener.
inline void AddOpeners(engine::World& world, const std::vector<Shot>& shots) {
    float x = -340.0F;
    for (const Shot& shot : shots) {
        engine::Node* button = world.CreateNode(shot.opener);
        button->survivesSceneSwitch = true;  // made before the game scene loads
        button->SetSizeDelta({16.0F, 16.0F});
        button->SetLocalPosition({x, 632.0F, 0.0F});
        x += 20.0F;
        button->AddComponent<JoinOverlay>();
        auto* image = button->AddComponent<engine::Image>();
        image->color = engine::Color{0.0F, 0.0F, 0.0F, 0.0F};
        image->raycastTarget = true;
        engine::World* w = &world;
        auto open = shot.open;
        button->AddComponent<engine::Button>()->onClick.Add([w, open] { open(*w); });
    }
}

// The two passes of a picture test: in a real window (Xvfb) at 1x, offscreen at 2x.
struct Pass {
    const char* suffix;  // of every picture's name: "" or "_2x"
    bool window;
    float scale;
};
inline constexpr Pass kPasses[] = {{"", true, 1.0F}, {"_2x", false, 2.0F}};

// Where a picture test puts its pictures: $QM_SHOT_DIR (kept) or a fresh temporary
// folder named after `tag`. The player's data goes to a temporary folder too.
inline std::filesystem::path ShotDir(const std::string& tag) {
    const char* keep = std::getenv("QM_SHOT_DIR");
    const std::filesystem::path dir = keep != nullptr
                                          ? std::filesystem::path(keep)
                                          : std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("XDG_DATA_HOME", (std::filesystem::temp_directory_path() / (tag + "-data-" + std::to_string(::getpid()))).c_str(), 1);
    return dir;
}
inline bool KeepsShots() { return std::getenv("QM_SHOT_DIR") != nullptr; }

// One run of the real program on a picture script.
struct ShotRun {
    ShotRun(std::filesystem::path pictures, std::string scriptName, Pass runPass)
        : dir(std::move(pictures)), name(std::move(scriptName)), pass(runPass) {}

    std::filesystem::path dir;  // where the pictures go
    std::string name;           // names the script file and the offscreen last frame
    Pass pass;
    std::string levelFile;      // played straight away when set; else the game starts on the door
    std::function<void(engine::World&)> onWorldReady;
    std::function<void()> afterRun;  // while the program still exists, after it ran

    [[nodiscard]] std::filesystem::path PathOf(const std::string& file) const {
        return dir / (file + pass.suffix + ".png");
    }
};

// Script lines that open each shot by tapping its opener, take its picture `settle`
// seconds later and leave it again.
inline std::string OpenEach(const ShotRun& run, const std::vector<Shot>& shots, double settle) {
    std::string script;
    for (const Shot& shot : shots) {
        script += "tap " + std::string(shot.opener) + "\nwait " + std::to_string(settle) + "\nscreenshot " +
                  run.PathOf(shot.file).string() + "\n";
        if (*shot.leave != '\0') script += std::string(shot.leave) + "\nwait 0.5\n";
    }
    return script;
}

// Runs the program on `script` (software renderer, virtual clock, no house ads); its log
// lines are appended to *log. Returns the program's status.
inline int RunShots(const ShotRun& run, const std::string& script, std::string* log) {
    const std::filesystem::path file = run.dir / (run.name + run.pass.suffix + ".txt");
    const std::filesystem::path last = run.dir / (run.name + "_last" + run.pass.suffix + ".png");
    std::ofstream(file) << script;
    AppOptions options;
    options.window = run.pass.window;
    options.software = true;
    options.scale = run.pass.scale;
    if (!run.pass.window) options.screenshot = last.string();
    options.levelFile = run.levelFile;
    options.input = file.string();
    options.virtualClock = true;
    options.adFree = true;
    engine::LogCapture capture;
    int status = -1;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        app.onWorldReady = run.onWorldReady;
        status = app.Run();
        if (run.afterRun) run.afterRun();
    }
    for (const auto& line : capture.lines()) *log += line + "\n";
    std::filesystem::remove(file);
    std::filesystem::remove(last);
    return status;
}

// A PNG read back as ARGB pixels.
class Picture {
public:
    explicit Picture(const std::filesystem::path& png) {
        if (SDL_Surface* loaded = IMG_Load(png.c_str())) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() { SDL_FreeSurface(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    [[nodiscard]] bool Loaded() const { return surface_ != nullptr; }
    [[nodiscard]] int Width() const { return surface_ != nullptr ? surface_->w : 0; }
    [[nodiscard]] int Height() const { return surface_ != nullptr ? surface_->h : 0; }
    // Brightness (0..255, the mean of r, g, b) at a point of the 720x1280 canvas,
    // `scale` pixels per canvas unit.
    [[nodiscard]] int Brightness(float canvasX, float canvasY, float scale = 1.0F) const {
        const int x = static_cast<int>((360.0F + canvasX) * scale);
        const int y = static_cast<int>((640.0F - canvasY) * scale);
        const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return (p[0] + p[1] + p[2]) / 3;
    }

private:
    SDL_Surface* surface_ = nullptr;
};

}  // namespace shotsupport
