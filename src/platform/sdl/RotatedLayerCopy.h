#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace platform::sdl {

// The software renderer's copy of a layer that is turned, scaled and faded at once, in
// one pass over the destination pixels (nearest sample, the fade multiplied into each
// pixel's alpha), blended onto the target without colour or alpha modulation. SDL's own
// rotated copy scales, rotates and then blends with modulation in three passes, the last
// one through its slow generic blitter: this costs about half as much.
class RotatedLayerCopy {
public:
    explicit RotatedLayerCopy(SDL_Renderer* renderer);
    ~RotatedLayerCopy();
    RotatedLayerCopy(const RotatedLayerCopy&) = delete;
    RotatedLayerCopy& operator=(const RotatedLayerCopy&) = delete;

    // Reads `source`, a rectangle of the current render target, into the copy's buffer.
    // False when the renderer cannot read it back (nothing is kept).
    bool Capture(const SDL_Rect& source);
    // Blends the captured pixels onto the current render target: `toTarget` maps a point
    // of the captured rectangle (pixels, origin at its top-left, y down) to target
    // pixels; `alpha` (0..255) multiplies every pixel's alpha; only pixels inside `clip`
    // change. False when nothing was captured or the result texture cannot be made (the
    // caller then copies the layer another way).
    bool Draw(const engine::Matrix2D& toTarget, std::uint8_t alpha, const SDL_Rect& clip);

private:
    bool EnsureOutput(int width, int height);

    SDL_Renderer* renderer_;
    std::vector<std::uint32_t> pixels_;  // the captured rectangle, ARGB8888, rows packed
    int width_ = 0;
    int height_ = 0;
    std::vector<SDL_Rect> bands_;  // the output's rows in bands, each over the columns it covers
    SDL_Texture* output_ = nullptr;  // streaming, at least the largest destination so far
    int outputWidth_ = 0;
    int outputHeight_ = 0;
};

}  // namespace platform::sdl
