#include "platform/sdl/RotatedLayerCopy.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {
namespace {

// x / 255, rounded, for x up to 255 * 255.
std::uint32_t Div255(std::uint32_t x) {
    x += 128U;
    return (x + (x >> 8U)) >> 8U;
}

// The whole steps t in [0, count) at which start + t * step lies in [0, limit), as the
// half-open range [first, last); empty when there are none.
void Span(float start, float step, float limit, int count, int& first, int& last) {
    if (std::abs(step) < 1e-6F) {
        if (start < 0.0F || start >= limit) last = first;
        return;
    }
    const float t0 = (0.0F - start) / step;
    const float t1 = (limit - start) / step;
    const float lo = std::min(t0, t1);
    const float hi = std::max(t0, t1);
    first = std::max(first, static_cast<int>(std::ceil(std::max(lo, -1.0F))));
    last = std::min(last, static_cast<int>(std::ceil(std::min(hi, static_cast<float>(count)))));
}

}  // namespace

RotatedLayerCopy::RotatedLayerCopy(SDL_Renderer* renderer) : renderer_(renderer) {}

RotatedLayerCopy::~RotatedLayerCopy() {
    if (output_ != nullptr) SDL_DestroyTexture(output_);
}

bool RotatedLayerCopy::Capture(const SDL_Rect& source) {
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

bool RotatedLayerCopy::EnsureOutput(int width, int height) {
    if (output_ != nullptr && width <= outputWidth_ && height <= outputHeight_) return true;
    if (output_ != nullptr) SDL_DestroyTexture(output_);
    outputWidth_ = std::max(width, outputWidth_);
    outputHeight_ = std::max(height, outputHeight_);
    output_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, outputWidth_,
                                outputHeight_);
    if (output_ == nullptr) {
        outputWidth_ = 0;
        outputHeight_ = 0;
        return false;
    }
    SDL_SetTextureBlendMode(output_, SDL_BLENDMODE_BLEND);
    return true;
}

bool RotatedLayerCopy::Draw(const engine::Matrix2D& toTarget, std::uint8_t alpha, const SDL_Rect& clip) {
    if (width_ <= 0 || height_ <= 0) return false;
    const auto w = static_cast<float>(width_);
    const auto h = static_cast<float>(height_);
    // The target pixels the turned rectangle covers, within the clip.
    const auto [lo, hi] = toTarget.BoundsOf({0.0F, 0.0F, w, h});
    const int x0 = std::max(clip.x, static_cast<int>(std::floor(lo.x)));
    const int y0 = std::max(clip.y, static_cast<int>(std::floor(lo.y)));
    const int x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(hi.x)));
    const int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(hi.y)));
    if (x1 <= x0 || y1 <= y0) return true;  // nothing of it on the target
    const int outW = x1 - x0;
    const int outH = y1 - y0;
    if (!EnsureOutput(outW, outH)) return false;
    const SDL_Rect area{0, 0, outW, outH};
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(output_, &area, &locked, &pitch) != 0) return false;

    // Each target pixel's centre, taken back into the captured rectangle, in 16.16 fixed
    // point. Tiles of rows and columns keep the source lines in the cache when the turn
    // walks across them (near a quarter turn every pixel of a row is on another line).
    const engine::Matrix2D back = toTarget.Inverse();
    constexpr float kOne = 65536.0F;
    const auto du = static_cast<std::int32_t>(std::lround(back.a * kOne));
    const auto dv = static_cast<std::int32_t>(std::lround(back.b * kOne));
    const std::uint32_t* src = pixels_.data();
    const std::int32_t maxU = width_ - 1;
    const std::int32_t maxV = height_ - 1;
    constexpr int kTileRows = 16;
    constexpr int kTileColumns = 64;
    struct RowSpan {
        int first = 0;
        int last = 0;
        std::int32_t u = 0;
        std::int32_t v = 0;
    };
    RowSpan spans[kTileRows];
    // Each band of rows is blended on its own, over the columns its rows cover: a turned
    // layer fills about half of its bounding box near an eighth of a turn.
    bands_.clear();
    for (int band = 0; band < outH; band += kTileRows) {
        const int rows = std::min(kTileRows, outH - band);
        int bandFirst = outW;
        int bandLast = 0;
        for (int r = 0; r < rows; ++r) {
            const engine::Vec2 start =
                back.Apply({static_cast<float>(x0) + 0.5F, static_cast<float>(y0 + band + r) + 0.5F});
            RowSpan& span = spans[r];
            span.first = 0;
            span.last = outW;
            Span(start.x, back.a, w, outW, span.first, span.last);
            Span(start.y, back.b, h, outW, span.first, span.last);
            if (span.last <= span.first) {
                span.last = span.first = 0;
                continue;
            }
            span.u = static_cast<std::int32_t>(std::lround(start.x * kOne));
            span.v = static_cast<std::int32_t>(std::lround(start.y * kOne));
            bandFirst = std::min(bandFirst, span.first);
            bandLast = std::max(bandLast, span.last);
        }
        if (bandLast <= bandFirst) continue;  // nothing of the layer in these rows
        // What the band's rectangle holds outside the rows' spans is blended as clear.
        for (int r = 0; r < rows; ++r) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) + (band + r) * pitch);
            const RowSpan& span = spans[r];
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
            for (int r = 0; r < rows; ++r) {
                const RowSpan& span = spans[r];
                const int from = std::max(span.first, tile);
                const int to = std::min(span.last, tileEnd);
                if (to <= from) continue;
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) + (band + r) * pitch);
                std::int32_t u = span.u + du * from;
                std::int32_t v = span.v + dv * from;
                for (int x = from; x < to; ++x, u += du, v += dv) {
                    // Clamped: the span's ends may round a hair outside.
                    const std::int32_t su = std::clamp(u >> 16, 0, maxU);
                    const std::int32_t sv = std::clamp(v >> 16, 0, maxV);
                    const std::uint32_t p = src[sv * width_ + su];
                    row[x] = alpha == 255U ? p : (p & 0x00FFFFFFU) | (Div255((p >> 24U) * alpha) << 24U);
                }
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
    return true;
}

}  // namespace platform::sdl
