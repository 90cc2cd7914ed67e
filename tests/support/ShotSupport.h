#pragma once

// Helpers of the picture tests that run the real program: buttons a script taps to open
// what no screen opens yet, and brightness reads of the pictures it took.

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Image.h"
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
