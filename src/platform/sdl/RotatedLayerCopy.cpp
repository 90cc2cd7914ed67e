/*
 * Draws a captured block of pixels through a matrix by walking the target's pixels and fetching
 * one source pixel for each. Capture fills pixels_ and sets the size, and has to succeed before
 * Draw. Draw clips the turned rectangle's bounds, inverts the matrix and has FindSpans store, per
 * output row, which columns hit the source and where sampling starts. DrawToSurface or
 * DrawToTexture then walks those spans in bands and tiles, through SampleFour or Sample.
 */
#include "platform/sdl/RotatedLayerCopy.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/sdl/PixelBlend.h"

namespace platform::sdl {
namespace {

// The whole steps t in [0, count) at which start + t * step lies in [0, limit), as the
// half-open range [first, last); empty when there are none.
void Span(float start, float step, float limit, int count, int& first, int& last) {
    // A step this small means the coordinate hardly moves along the row, so start alone decides
    // for the whole row, and the division below is kept away from zero.
    if (std::abs(step) < 1e-6F) {
        if (start < 0.0F || start >= limit) last = first;
        return;
    }
    // Solves start + t * step for 0 and for limit. With start -1.25, step 0.5 and limit 3 this
    // gives 2.5 and 8.5, so the range is [3, 9): step 3 lands on 0.25, step 8 on 2.75, and step 9
    // is already past at 3.25.
    const float t0 = (0.0F - start) / step;
    const float t1 = (limit - start) / step;
    const float lo = std::min(t0, t1);
    const float hi = std::max(t0, t1);
    // Narrows what the caller passed in instead of replacing it, which lets a second call for the
    // other axis intersect with the first.
    first = std::max(first, static_cast<int>(std::ceil(std::max(lo, -1.0F))));
    last = std::min(last, static_cast<int>(std::ceil(std::min(hi, static_cast<float>(count)))));
}

// Rows of 16 and tiles of 64 columns keep the source lines in the cache when the turn
// walks across them (near a quarter turn every pixel of a row is on another line).
constexpr int kTileRows = 16;
constexpr int kTileColumns = 64;
constexpr float kOne = 65536.0F;  // 16.16 fixed point

bool BlendsInto(const SDL_Surface& surface) {
    const Uint32 format = surface.format->format;
    return (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) &&
           surface.pixels != nullptr;
}

}  // namespace

RotatedLayerCopy::RotatedLayerCopy(SDL_Renderer* renderer) : renderer_(renderer) {}

// The renderer is borrowed and is not destroyed here. It must outlive this object, because SDL
// frees a renderer's textures along with it.
RotatedLayerCopy::~RotatedLayerCopy() {
    if (output_ != nullptr) SDL_DestroyTexture(output_);
}

bool RotatedLayerCopy::Capture(const SDL_Rect& source) {
    // Zeroed before anything can fail: Draw tests the size, not the buffer, to learn whether a
    // capture exists, so a failed read cannot pass for the previous capture.
    width_ = 0;
    height_ = 0;
    if (source.w <= 0 || source.h <= 0) return false;
    pixels_.resize(static_cast<std::size_t>(source.w) * static_cast<std::size_t>(source.h));
    if (SDL_RenderReadPixels(renderer_, &source, SDL_PIXELFORMAT_ARGB8888, pixels_.data(), source.w * 4) != 0)
        return false;
    width_ = source.w;
    height_ = source.h;
    return true;
}

// Each side grows on its own: after 300 x 100, a request for 200 x 250 makes a 300 x 250 texture.
// The old contents are lost, which does no harm since DrawToTexture rewrites what it copies.
bool RotatedLayerCopy::EnsureOutput(int width, int height) {
    if (output_ != nullptr && width <= outputWidth_ && height <= outputHeight_) return true;
    if (output_ != nullptr) SDL_DestroyTexture(output_);
    outputWidth_ = std::max(width, outputWidth_);
    outputHeight_ = std::max(height, outputHeight_);
    output_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                outputWidth_, outputHeight_);
    if (output_ == nullptr) {
        outputWidth_ = 0;
        outputHeight_ = 0;
        return false;
    }
    SDL_SetTextureBlendMode(output_, SDL_BLENDMODE_BLEND);
    return true;
}

// Runs Span once for each source axis, so a row keeps the columns whose centres fall inside both
// width and height. One column to the right moves the source point by (back.a, back.b).
void RotatedLayerCopy::FindSpans(const engine::Matrix2D& back, int x0, int y0, int outW, int outH) {
    const auto w = static_cast<float>(width_);
    const auto h = static_cast<float>(height_);
    spans_.resize(static_cast<std::size_t>(outH));
    for (int r = 0; r < outH; ++r) {
        // Each target pixel's centre, taken back into the captured rectangle.
        const engine::Vec2 start =
            back.Apply({static_cast<float>(x0) + 0.5F, static_cast<float>(y0 + r) + 0.5F});
        RowSpan& span = spans_[static_cast<std::size_t>(r)];
        span.first = 0;
        span.last = outW;
        Span(start.x, back.a, w, outW, span.first, span.last);
        Span(start.y, back.b, h, outW, span.first, span.last);
        if (span.last <= span.first) {
            // u and v are left as they were for an empty row, so readers must test the span before
            // using them.
            span.last = span.first = 0;
            continue;
        }
        // The position belongs to output column 0, even when first is larger; the samplers add du
        // and dv times their starting column. It can therefore lie outside the layer.
        span.u = static_cast<std::int32_t>(std::lround(start.x * kOne));
        span.v = static_cast<std::int32_t>(std::lround(start.y * kOne));
    }
}

void RotatedLayerCopy::Sample(int r, int from, int to, std::int32_t du, std::int32_t dv, std::uint8_t alpha,
                              std::uint32_t* out) const {
    const RowSpan& span = spans_[static_cast<std::size_t>(r)];
    const std::uint32_t* src = pixels_.data();
    const std::int32_t maxU = width_ - 1;
    const std::int32_t maxV = height_ - 1;
    // The step is rounded to 1/65536, so it can be off by half of that per column: over 4096
    // columns the drift reaches 1/32 of a source pixel, enough to cross an edge.
    std::int32_t u = span.u + du * from;
    std::int32_t v = span.v + dv * from;
    for (int x = from; x < to; ++x, u += du, v += dv) {
        // Clamped: the span's ends may round a hair outside.
        const std::int32_t su = std::clamp(u >> 16, 0, maxU);
        const std::int32_t sv = std::clamp(v >> 16, 0, maxV);
        *out++ = src[sv * width_ + su];
    }
    if (alpha == 255U) return;
    out -= to - from;
    for (int i = 0; i < to - from; ++i) out[i] = PixelBlend::Fade(out[i], alpha);
}

void RotatedLayerCopy::SampleFour(int r, int from, int to, std::int32_t du, std::int32_t dv,
                                  std::uint32_t* out) const {
    int x = from;
#if defined(__SSE2__)
    // Four columns' source positions, 16.16; their whole parts clamped as 16-bit lanes
    // (the layer is at most 4096 pixels a side) and turned into offsets u + v * width
    // by one multiply-add.
    const RowSpan& span = spans_[static_cast<std::size_t>(r)];
    const std::uint32_t* src = pixels_.data();
    const std::int32_t u = span.u + du * from;
    const std::int32_t v = span.v + dv * from;
    __m128i us = _mm_set_epi32(u + 3 * du, u + 2 * du, u + du, u);
    __m128i vs = _mm_set_epi32(v + 3 * dv, v + 2 * dv, v + dv, v);
    const __m128i stepU = _mm_set1_epi32(4 * du);
    const __m128i stepV = _mm_set1_epi32(4 * dv);
    const __m128i low = _mm_setzero_si128();
    // After the pack below, lanes 0 to 3 hold u and lanes 4 to 7 hold v, so the width limit sits
    // in the low half and the height limit in the high half.
    const __m128i high = _mm_set_epi16(static_cast<short>(height_ - 1), static_cast<short>(height_ - 1),
                                       static_cast<short>(height_ - 1), static_cast<short>(height_ - 1),
                                       static_cast<short>(width_ - 1), static_cast<short>(width_ - 1),
                                       static_cast<short>(width_ - 1), static_cast<short>(width_ - 1));
    // Each 32-bit lane holds 1 in its low half and the width in its high half, matching u and v
    // once they are interleaved. With a width of 100, u 7 and v 3 give 7 * 1 + 3 * 100 = 307.
    const __m128i rowStep =
        _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(width_) << 16U) | 1U));
    alignas(16) std::int32_t offsets[4];
    for (; x + 4 <= to; x += 4) {
        __m128i whole = _mm_packs_epi32(_mm_srai_epi32(us, 16), _mm_srai_epi32(vs, 16));
        whole = _mm_min_epi16(_mm_max_epi16(whole, low), high);
        // (u0, v0, u1, v1, ...) times (1, width, 1, width, ...), pairwise summed.
        const __m128i pairs = _mm_unpacklo_epi16(whole, _mm_srli_si128(whole, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets), _mm_madd_epi16(pairs, rowStep));
        out[0] = src[offsets[0]];
        out[1] = src[offsets[1]];
        out[2] = src[offsets[2]];
        out[3] = src[offsets[3]];
        out += 4;
        us = _mm_add_epi32(us, stepU);
        vs = _mm_add_epi32(vs, stepV);
    }
#endif
    // Takes the last one to three columns, or the whole range in a build without SSE2. Sample
    // works out its own start from x.
    if (x < to) Sample(r, x, to, du, dv, 255, out);
}

bool RotatedLayerCopy::Draw(const engine::Matrix2D& toTarget, std::uint8_t alpha, const SDL_Rect& clip,
                            SDL_Surface* screen) {
    if (width_ <= 0 || height_ <= 0) return false;
    // The target pixels the turned rectangle covers, within the clip.
    const auto [lo, hi] =
        toTarget.BoundsOf({0.0F, 0.0F, static_cast<float>(width_), static_cast<float>(height_)});
    int x0 = std::max(clip.x, static_cast<int>(std::floor(lo.x)));
    int y0 = std::max(clip.y, static_cast<int>(std::floor(lo.y)));
    int x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(hi.x)));
    int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(hi.y)));
    const bool direct = screen != nullptr && BlendsInto(*screen);
    // Blending writes straight to memory with no clipping by SDL, so the box has to be cut to the
    // surface here.
    if (direct) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, screen->w);
        y1 = std::min(y1, screen->h);
    }
    if (x1 <= x0 || y1 <= y0) return true;  // nothing of it on the target
    const int outW = x1 - x0;
    const int outH = y1 - y0;
    const engine::Matrix2D back = toTarget.Inverse();
    // Source movement per target column. A layer drawn unturned at twice its size has back.a 0.5,
    // so du is 32768 and neighbouring columns read the same source pixel in pairs.
    const auto du = static_cast<std::int32_t>(std::lround(back.a * kOne));
    const auto dv = static_cast<std::int32_t>(std::lround(back.b * kOne));
    if (direct) {
        FindSpans(back, x0, y0, outW, outH);
        DrawToSurface(*screen, x0, y0, outH, du, dv, alpha);
        return true;
    }
    if (!EnsureOutput(outW, outH)) return false;
    FindSpans(back, x0, y0, outW, outH);
    DrawToTexture(x0, y0, outW, outH, du, dv, alpha);
    return true;
}

void RotatedLayerCopy::DrawToSurface(SDL_Surface& screen, int x0, int y0, int outH, std::int32_t du,
                                     std::int32_t dv, std::uint8_t alpha) {
    // What the renderer queued is drawn before the pixels under it are blended into.
    SDL_RenderFlush(renderer_);
    const bool locked = SDL_MUSTLOCK(&screen) && SDL_LockSurface(&screen) == 0;
    row_.resize(kTileColumns);
    for (int band = 0; band < outH; band += kTileRows) {
        const int rows = std::min(kTileRows, outH - band);
        int bandFirst = INT32_MAX;
        int bandLast = 0;
        for (int r = band; r < band + rows; ++r) {
            const RowSpan& span = spans_[static_cast<std::size_t>(r)];
            if (span.last <= span.first) continue;
            bandFirst = std::min(bandFirst, span.first);
            bandLast = std::max(bandLast, span.last);
        }
        // Tiles count from the band's first column: a band over [10, 150) is cut into [10, 74),
        // [74, 138) and [138, 150). No piece is wider than kTileColumns, which is the size of
        // row_.
        for (int tile = bandFirst; tile < bandLast; tile += kTileColumns) {
            const int tileEnd = std::min(bandLast, tile + kTileColumns);
            for (int r = band; r < band + rows; ++r) {
                const RowSpan& span = spans_[static_cast<std::size_t>(r)];
                const int from = std::max(span.first, tile);
                const int to = std::min(span.last, tileEnd);
                if (to <= from) continue;
                // Sampled without the fade, which FadedOver applies while blending; fading here as
                // well would count it twice.
                SampleFour(r, from, to, du, dv, row_.data());
                auto* target = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(screen.pixels) +
                                                                (y0 + r) * screen.pitch) +
                               x0 + from;
                if (alpha == 255U) {
                    PixelBlend::Over(target, row_.data(), to - from);
                } else {
                    PixelBlend::FadedOver(target, row_.data(), to - from, alpha);
                }
            }
        }
    }
    if (locked) SDL_UnlockSurface(&screen);
}

void RotatedLayerCopy::DrawToTexture(int x0, int y0, int outW, int outH, std::int32_t du, std::int32_t dv,
                                     std::uint8_t alpha) {
    const SDL_Rect area{0, 0, outW, outH};
    void* locked = nullptr;
    int pitch = 0;
    // Locked memory need not hold the texture's earlier pixels, so each pixel copied later must be
    // written first, whether by a sample or by a zero.
    if (SDL_LockTexture(output_, &area, &locked, &pitch) != 0) return;
    const auto rowOf = [&](int r) {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) + r * pitch);
    };
    // Each band of rows is blended on its own, over the columns its rows cover: a turned
    // layer fills about half of its bounding box near an eighth of a turn.
    bands_.clear();
    for (int band = 0; band < outH; band += kTileRows) {
        const int rows = std::min(kTileRows, outH - band);
        int bandFirst = outW;
        int bandLast = 0;
        for (int r = band; r < band + rows; ++r) {
            const RowSpan& span = spans_[static_cast<std::size_t>(r)];
            if (span.last <= span.first) continue;
            bandFirst = std::min(bandFirst, span.first);
            bandLast = std::max(bandLast, span.last);
        }
        if (bandLast <= bandFirst) continue;  // nothing of the layer in these rows
        // What the band's rectangle holds outside the rows' spans is blended as clear.
        for (int r = band; r < band + rows; ++r) {
            std::uint32_t* row = rowOf(r);
            const RowSpan& span = spans_[static_cast<std::size_t>(r)];
            if (span.last <= span.first) {
                std::fill(row + bandFirst, row + bandLast, 0U);
                continue;
            }
            std::fill(row + bandFirst, row + span.first, 0U);
            std::fill(row + span.last, row + bandLast, 0U);
        }
        bands_.push_back(SDL_Rect{bandFirst, band, bandLast - bandFirst, rows});
        for (int tile = bandFirst; tile < bandLast; tile += kTileColumns) {
            const int tileEnd = std::min(bandLast, tile + kTileColumns);
            for (int r = band; r < band + rows; ++r) {
                const RowSpan& span = spans_[static_cast<std::size_t>(r)];
                const int from = std::max(span.first, tile);
                const int to = std::min(span.last, tileEnd);
                // The fade goes into the alpha here, which is why the copy below has its
                // modulation set to neutral.
                if (to > from) Sample(r, from, to, du, dv, alpha, rowOf(r) + from);
            }
        }
    }
    SDL_UnlockTexture(output_);
    SDL_SetTextureAlphaMod(output_, 255);
    SDL_SetTextureColorMod(output_, 255, 255, 255);
    for (const SDL_Rect& band : bands_) {
        const SDL_Rect dst{x0 + band.x, y0 + band.y, band.w, band.h};
        SDL_RenderCopy(renderer_, output_, &band, &dst);
    }
}

}  // namespace platform::sdl
