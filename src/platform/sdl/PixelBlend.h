#pragma once

#include <cstdint>

namespace platform::sdl {

// Alpha blending of ARGB8888 rows in memory, giving the bytes the SDL software renderer
// gives for a copy with blending and no colour or alpha modulation: each colour channel
// becomes (s * a >> 8) + (d * (255 - a) >> 8), alpha (255 * a >> 8) + (da * (255 - a) >> 8);
// a source pixel of alpha 0 leaves the destination, one of alpha 255 replaces it. SSE2
// on x86-64 (four pixels at a time), plain C++ elsewhere; both give the same bytes.
// Used where the renderer draws into pixels it holds itself (a turned layer's copy, the
// pictures blended into it) instead of going through SDL's per-pixel blitter.
class PixelBlend {
public:
    // dst[i] = src[i] over dst[i], for i in [0, count).
    static void Over(std::uint32_t* dst, const std::uint32_t* src, int count);
    // As Over for src[i] multiplied by `tint` (ARGB8888) first, every channel alpha
    // included as (c * t + 127) / 255: the bytes of a picture whose tint SpriteAtlas
    // baked into it, copied with blending.
    static void TintedOver(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t tint);
    // As Over for src[i] with its alpha multiplied by `fade` first (a * fade / 255,
    // rounded to the nearest, which is also what a tint of white at that alpha gives):
    // a turned layer copied at the alpha of its fade, a fading picture.
    static void FadedOver(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint8_t fade);
    // The faded source pixel alone.
    [[nodiscard]] static std::uint32_t Fade(std::uint32_t pixel, std::uint8_t fade);
    // The tinted source pixel alone, as SpriteAtlas bakes it.
    [[nodiscard]] static std::uint32_t Tint(std::uint32_t pixel, std::uint32_t tint);
    // One pixel of Over, the reference the row functions keep to.
    [[nodiscard]] static std::uint32_t OverPixel(std::uint32_t dst, std::uint32_t src);
};

}  // namespace platform::sdl
