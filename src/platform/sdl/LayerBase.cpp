#include "platform/sdl/LayerBase.h"

#include <utility>

namespace platform::sdl {
namespace {

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool SameMatrix(const engine::Matrix2D& p, const engine::Matrix2D& q) {
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d && p.tx == q.tx && p.ty == q.ty;
}

bool Same(const LayerBase::Command& p, const LayerBase::Command& q) {
    if (p.kind != q.kind) return false;
    if (p.kind == LayerBase::Command::Kind::Clip) return SameRect(p.clip, q.clip);
    return p.texture == q.texture && p.content == q.content && SameMatrix(p.m, q.m) && p.r == q.r &&
           p.u0 == q.u0 && p.v0 == q.v0 && p.u1 == q.u1 && p.v1 == q.v1 && p.color.r == q.color.r &&
           p.color.g == q.color.g && p.color.b == q.color.b && p.color.a == q.color.a &&
           p.hasOpaque == q.hasOpaque && (!p.hasOpaque || SameRect(p.opaque, q.opaque));
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect out{};
    SDL_UnionRect(&a, &b, &out);
    return out;
}

}  // namespace

LayerBase::LayerBase(SDL_Renderer* renderer) : renderer_(renderer) {}

LayerBase::~LayerBase() { Reset(); }

void LayerBase::Reset() {
    if (snapshot_ != nullptr) SDL_DestroyTexture(snapshot_);
    snapshot_ = nullptr;
    snapshotParts_ = 0;
    snapshotDrawn_ = SDL_Rect{};
    kept_.clear();
    keptEnds_.clear();
    node_ = 0;
    layer_ = nullptr;
    width_ = 0;
    height_ = 0;
}

void LayerBase::Begin(std::uint64_t node, SDL_Texture* layer, int w, int h) {
    if (node != node_ || layer != layer_ || w != width_ || h != height_) {
        SDL_Texture* reused = nullptr;
        const SDL_Rect reusedDrawn = snapshotDrawn_;
        if (w == width_ && h == height_) std::swap(reused, snapshot_);
        Reset();
        // A kept texture of the same size is made anew for another node without being
        // freed: what it still holds is cleared where the next kept prefix is written.
        snapshot_ = reused;
        if (reused != nullptr) snapshotDrawn_ = reusedDrawn;
        node_ = node;
        layer_ = layer;
        width_ = w;
        height_ = h;
        // The layer was drawn by another node, or is new: all of it may hold something.
        lastDrawn_ = SDL_Rect{0, 0, w, h};
    }
    current_.clear();
    currentEnds_.clear();
    currentDrawn_.clear();
    recording_ = true;
    matching_ = true;
    matched_ = 0;
    restored_ = 0;
}

bool LayerBase::SamePart(std::size_t part) const {
    if (part >= keptEnds_.size()) return false;
    const std::size_t from = part == 0 ? 0 : currentEnds_[part - 1];
    const std::size_t to = currentEnds_[part];
    const std::size_t keptFrom = part == 0 ? 0 : keptEnds_[part - 1];
    if (to - from != keptEnds_[part] - keptFrom) return false;
    for (std::size_t i = 0; i < to - from; ++i) {
        if (!Same(current_[from + i], kept_[keptFrom + i])) return false;
    }
    return true;
}

bool LayerBase::EndPart(const SDL_Rect& drawnSoFar) {
    currentEnds_.push_back(current_.size());
    currentDrawn_.push_back(drawnSoFar);
    const std::size_t part = currentEnds_.size() - 1;
    if (matching_ && SamePart(part)) {
        matched_ = part + 1;
        return true;
    }
    matching_ = false;
    return false;
}

void LayerBase::Settle(const Replay& replay, const KeepBlended& keepBlended) {
    recording_ = false;
    std::size_t from = 0;  // the first recorded command still to draw
    if (snapshotParts_ > 0 && matched_ >= snapshotParts_) {
        Restore();
        restored_ = snapshotParts_;
        from = currentEnds_[snapshotParts_ - 1];
    } else {
        // A part of the kept prefix changed (or none is kept): start from a clear layer.
        snapshotParts_ = 0;
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
    }
    if (matched_ > snapshotParts_) {
        // These parts drew the same as last frame: keep the layer as they leave it.
        const std::size_t end = currentEnds_[matched_ - 1];
        if (snapshotParts_ == 0 && keepBlended) {
            // Nothing kept yet: the prefix is drawn as on any frame and kept from memory.
            if (!KeepFromMemory(from, end, keepBlended)) TakeSnapshot(currentDrawn_[matched_ - 1]);
            from = end;
        } else {
            for (; from < end; ++from) replay(current_[from], true);
            TakeSnapshot(currentDrawn_[matched_ - 1]);
        }
        snapshotParts_ = snapshot_ != nullptr ? matched_ : 0;
    }
    for (; from < current_.size(); ++from) replay(current_[from], false);
    // The complete parts are what the next frame compares with (a part cut short by a
    // drawing that cannot be recorded is not).
    current_.resize(currentEnds_.empty() ? 0 : currentEnds_.back());
    std::swap(kept_, current_);
    std::swap(keptEnds_, currentEnds_);
}

void LayerBase::Restore() {
    // Last frame's drawing is covered by the copy: outside the kept prefix's rectangle
    // the kept texture is clear.
    SDL_Rect area = Union(lastDrawn_, snapshotDrawn_);
    const SDL_Rect whole{0, 0, width_, height_};
    if (SDL_IntersectRect(&area, &whole, &area) == SDL_FALSE) return;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, snapshot_, &area, &area);
}

bool LayerBase::EnsureSnapshot() {
    if (snapshot_ != nullptr) return true;
    snapshot_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width_, height_);
    if (snapshot_ == nullptr) return false;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    SDL_SetTextureBlendMode(snapshot_, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer_, snapshot_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderTarget(renderer_, layer_);
    if (clip.w > 0 && clip.h > 0) SDL_RenderSetClipRect(renderer_, &clip);
    snapshotDrawn_ = SDL_Rect{};
    return true;
}

bool LayerBase::KeepFromMemory(std::size_t from, std::size_t end, const KeepBlended& keepBlended) {
    // The kept texture's area that was drawn before is rewritten too: it is clear where
    // the prefix draws nothing.
    SDL_Rect area = Union(currentDrawn_[matched_ - 1], snapshot_ != nullptr ? snapshotDrawn_ : SDL_Rect{});
    const SDL_Rect whole{0, 0, width_, height_};
    if (SDL_IntersectRect(&area, &whole, &area) == SDL_FALSE) area = SDL_Rect{};
    blended_.assign(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h), 0U);
    if (!keepBlended(current_.data() + from, end - from, blended_.data(), area)) return false;
    if (!EnsureSnapshot()) return true;
    if (area.w > 0 && area.h > 0) SDL_UpdateTexture(snapshot_, &area, blended_.data(), area.w * 4);
    snapshotDrawn_ = area;
    return true;
}

void LayerBase::TakeSnapshot(const SDL_Rect& drawn) {
    if (!EnsureSnapshot()) return;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    SDL_Rect area = Union(drawn, snapshotDrawn_);
    const SDL_Rect whole{0, 0, width_, height_};
    SDL_IntersectRect(&area, &whole, &area);
    SDL_SetRenderTarget(renderer_, snapshot_);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(layer_, &mode);
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(layer_, 255);
    SDL_SetTextureColorMod(layer_, 255, 255, 255);
    if (area.w > 0 && area.h > 0) SDL_RenderCopy(renderer_, layer_, &area, &area);
    SDL_SetTextureBlendMode(layer_, mode);
    SDL_SetRenderTarget(renderer_, layer_);
    if (clip.w > 0 && clip.h > 0) SDL_RenderSetClipRect(renderer_, &clip);
    snapshotDrawn_ = area;
}

}  // namespace platform::sdl
