// The renderer's own blend gives the bytes SDL's software renderer gives for the same
// copy: source pixels of every alpha (0, 255 and partial) over destinations of every
// alpha, plain, tinted and faded, in rows whose length is no multiple of the four pixels the
// vector path takes at a time.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "OffscreenCanvas.h"
#include "platform/sdl/PixelBlend.h"

namespace {

using platform::sdl::PixelBlend;

constexpr int kWidth = 37;  // rows of 9 vector steps and a tail of one

// What the software renderer makes of `src` copied with blending onto `dst` (rows of kWidth).
std::vector<std::uint32_t> SdlBlend(const std::vector<std::uint32_t>& src,
                                    const std::vector<std::uint32_t>& dst) {
    const int rows = static_cast<int>(src.size()) / kWidth;
    OffscreenCanvas canvas(kWidth, rows);
    auto* target = static_cast<std::uint32_t*>(canvas.surface()->pixels);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < kWidth; ++x)
            target[y * canvas.surface()->pitch / 4 + x] = dst[static_cast<std::size_t>(y * kWidth + x)];
    }
    SDL_Texture* texture = SDL_CreateTexture(canvas.renderer(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, kWidth, rows);
    SDL_UpdateTexture(texture, nullptr, src.data(), kWidth * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(canvas.renderer(), texture, nullptr, nullptr);
    SDL_RenderFlush(canvas.renderer());
    SDL_DestroyTexture(texture);
    std::vector<std::uint32_t> out(src.size());
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < kWidth; ++x)
            out[static_cast<std::size_t>(y * kWidth + x)] = target[y * canvas.surface()->pitch / 4 + x];
    }
    return out;
}

std::uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24U) | (r << 16U) | (g << 8U) | b;
}

// Every pair of a table of sources and destinations, then random pixels, kWidth to a row.
void Pixels(std::vector<std::uint32_t>& src, std::vector<std::uint32_t>& dst) {
    const unsigned alphas[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255};
    const unsigned values[] = {0, 1, 77, 128, 254, 255};
    std::vector<std::uint32_t> table;
    for (unsigned a : alphas) {
        for (unsigned v : values) table.push_back(Argb(a, v, 255 - v, (v * 7) & 0xFFU));
    }
    for (std::uint32_t s : table) {
        for (std::uint32_t d : table) {
            src.push_back(s);
            dst.push_back(d);
        }
    }
    std::mt19937 random(7);
    while (src.size() % kWidth != 0 || src.size() < 8000) {
        src.push_back(random());
        dst.push_back(random());
    }
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

}  // namespace

TEST(PixelBlend, OverGivesTheBytesOfSdlsBlendedCopy) {
    std::vector<std::uint32_t> src;
    std::vector<std::uint32_t> dst;
    Pixels(src, dst);
    const std::vector<std::uint32_t> expected = SdlBlend(src, dst);
    std::vector<std::uint32_t> ours = dst;
    for (std::size_t row = 0; row < src.size(); row += kWidth)
        PixelBlend::Over(&ours[row], &src[row], kWidth);
    for (std::size_t i = 0; i < src.size(); ++i) {
        ASSERT_EQ(Hex(ours[i]), Hex(expected[i])) << Hex(src[i]) << " over " << Hex(dst[i]);
        ASSERT_EQ(PixelBlend::OverPixel(dst[i], src[i]), expected[i])
            << Hex(src[i]) << " over " << Hex(dst[i]);
    }
}

TEST(PixelBlend, TintedOverGivesTheBytesOfABakedTintCopiedBySdl) {
    std::vector<std::uint32_t> src;
    std::vector<std::uint32_t> dst;
    Pixels(src, dst);
    // White (no change), clear, a fade of a colour, and colours at partial strength.
    for (const std::uint32_t tint :
         {Argb(255, 255, 255, 255), Argb(0, 255, 255, 255), Argb(128, 255, 255, 255), Argb(1, 40, 200, 90),
          Argb(200, 255, 0, 128), Argb(255, 17, 250, 3)}) {
        std::vector<std::uint32_t> baked(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) {
            std::uint32_t p = 0;
            for (unsigned shift = 0; shift < 32; shift += 8) {
                const unsigned c = (src[i] >> shift) & 0xFFU;
                const unsigned t = (tint >> shift) & 0xFFU;
                p |= ((c * t + 127U) / 255U) << shift;
            }
            baked[i] = p;
            ASSERT_EQ(PixelBlend::Tint(src[i], tint), p);
        }
        const std::vector<std::uint32_t> expected = SdlBlend(baked, dst);
        std::vector<std::uint32_t> ours = dst;
        for (std::size_t row = 0; row < src.size(); row += kWidth)
            PixelBlend::TintedOver(&ours[row], &src[row], kWidth, tint);
        for (std::size_t i = 0; i < src.size(); ++i) {
            ASSERT_EQ(Hex(ours[i]), Hex(expected[i]))
                << Hex(src[i]) << " tinted " << Hex(tint) << " over " << Hex(dst[i]);
        }
    }
}

TEST(PixelBlend, FadedOverGivesTheBytesOfAFadedLayerCopiedBySdl) {
    std::vector<std::uint32_t> src;
    std::vector<std::uint32_t> dst;
    Pixels(src, dst);
    for (const unsigned fade : {0U, 1U, 100U, 128U, 254U, 255U}) {
        std::vector<std::uint32_t> faded(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) {
            const unsigned a = src[i] >> 24U;
            faded[i] = (src[i] & 0x00FFFFFFU) | (((a * fade * 2U + 255U) / 510U) << 24U);
            ASSERT_EQ(PixelBlend::Fade(src[i], static_cast<std::uint8_t>(fade)), faded[i]);
            // A fade is a tint of white at that alpha.
            ASSERT_EQ(PixelBlend::Tint(src[i], (fade << 24U) | 0x00FFFFFFU), faded[i]);
        }
        const std::vector<std::uint32_t> expected = SdlBlend(faded, dst);
        std::vector<std::uint32_t> ours = dst;
        for (std::size_t row = 0; row < src.size(); row += kWidth)
            PixelBlend::FadedOver(&ours[row], &src[row], kWidth, static_cast<std::uint8_t>(fade));
        for (std::size_t i = 0; i < src.size(); ++i) {
            ASSERT_EQ(Hex(ours[i]), Hex(expected[i]))
                << Hex(src[i]) << " faded " << fade << " over " << Hex(dst[i]);
        }
    }
}
