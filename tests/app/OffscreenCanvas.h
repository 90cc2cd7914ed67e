#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// A software renderer drawing into memory, for tests that look at the pixels.
class OffscreenCanvas {
public:
    OffscreenCanvas(int width, int height)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)),
          renderer_(surface_ != nullptr ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
    ~OffscreenCanvas() {
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
    }
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }
    [[nodiscard]] SDL_Surface* surface() const { return surface_; }

    // The pixel at (x, y), y down, after everything queued has been drawn.
    [[nodiscard]] SDL_Color Pixel(int x, int y) const {
        SDL_RenderFlush(renderer_);
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        const std::uint8_t* p = row + x * 4;  // ARGB8888 in memory: B, G, R, A
        return SDL_Color{p[2], p[1], p[0], p[3]};
    }

private:
    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
};

// True when two colours differ by at most `tolerance` in each of r, g and b.
inline bool Near(SDL_Color a, SDL_Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::string Describe(SDL_Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// The shipped assets folder of the checkout the tests were configured from.
inline std::string AssetsDir() {
    const char* source = std::getenv("QM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/assets/Resources";
}
