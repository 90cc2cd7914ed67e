#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace platform::sdl {

// The software renderer's copy of a layer that is turned, scaled and faded at once, in
// one pass over the destination pixels (nearest sample, the fade multiplied into each
// pixel's alpha). Drawn straight into the pixels of the surface the renderer draws on
// when it is given (blended there as SDL blends, PixelBlend), else into a texture that
// is blended onto the target without colour or alpha modulation. SDL's own rotated copy
// scales, rotates and then blends with modulation in three passes, the last one through
// its slow generic blitter.
class RotatedLayerCopy {
public:
    explicit RotatedLayerCopy(SDL_Renderer* renderer);
    ~RotatedLayerCopy();
    RotatedLayerCopy(const RotatedLayerCopy&) = delete;
    RotatedLayerCopy& operator=(const RotatedLayerCopy&) = delete;

    // Reads `source`, a rectangle of the current render target, into the copy's buffer.
    // False when the renderer cannot read it back (nothing is kept).
    bool Capture(const SDL_Rect& source);
    // The captured pixels (ARGB8888, rows of capturedWidth() packed), to draw more into
    // before the copy; empty when nothing is captured.
    [[nodiscard]] std::uint32_t* captured() { return pixels_.data(); }
    [[nodiscard]] int capturedWidth() const { return width_; }
    [[nodiscard]] int capturedHeight() const { return height_; }
    // Blends the captured pixels onto the current render target: `toTarget` maps a point
    // of the captured rectangle (pixels, origin at its top-left, y down) to target
    // pixels; `alpha` (0..255) multiplies every pixel's alpha; only pixels inside `clip`
    // change. `screen`, when not null, is the surface the renderer draws on with no
    // target texture set (ARGB8888 or RGB888): the copy is blended into its pixels. False
    // when nothing was captured or the result texture cannot be made (the caller then
    // copies the layer another way).
    bool Draw(const engine::Matrix2D& toTarget, std::uint8_t alpha, const SDL_Rect& clip,
              SDL_Surface* screen = nullptr);

private:
    // One output row: the columns [first, last) that take a layer pixel, and the 16.16
    // source position of its first column's centre.
    struct RowSpan {
        int first = 0;
        int last = 0;
        std::int32_t u = 0;
        std::int32_t v = 0;
    };
    bool EnsureOutput(int width, int height);
    // Fills spans_ for outH rows of outW columns from target pixel (x0, y0).
    void FindSpans(const engine::Matrix2D& back, int x0, int y0, int outW, int outH);
    // The layer pixels of row `r`'s columns [from, to), faded, into `out`.
    void Sample(int r, int from, int to, std::int32_t du, std::int32_t dv, std::uint8_t alpha,
                std::uint32_t* out) const;
    // As Sample unfaded, four columns at a time where the vector unit allows (the same
    // pixels: the same fixed-point steps and clamps).
    void SampleFour(int r, int from, int to, std::int32_t du, std::int32_t dv, std::uint32_t* out) const;
    void DrawToTexture(int x0, int y0, int outW, int outH, std::int32_t du, std::int32_t dv,
                       std::uint8_t alpha);
    void DrawToSurface(SDL_Surface& screen, int x0, int y0, int outH, std::int32_t du, std::int32_t dv,
                       std::uint8_t alpha);

    SDL_Renderer* renderer_;
    std::vector<std::uint32_t> pixels_;  // the captured rectangle, ARGB8888, rows packed
    int width_ = 0;
    int height_ = 0;
    std::vector<RowSpan> spans_;
    std::vector<std::uint32_t> row_;  // one tile row's samples before they are blended
    std::vector<SDL_Rect> bands_;     // the output's rows in bands, each over the columns it covers
    SDL_Texture* output_ = nullptr;   // streaming, at least the largest destination so far
    int outputWidth_ = 0;
    int outputHeight_ = 0;
};

}  // namespace platform::sdl
