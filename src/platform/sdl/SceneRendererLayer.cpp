// Turned subtrees drawn upright into a layer and copied turned once: the layer's kept
// base, the copies blended into its read-back pixels, the turned copy.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "platform/sdl/PixelBlend.h"
#include "platform/sdl/SceneDrawing.h"
#include "platform/sdl/SceneRenderer.h"

namespace platform::sdl {

namespace {

// Blends a copy of a raster in memory placed at (x, y) of the layer, within `clip`, into
// `pixels`: the layer's rectangle `bounds` in rows of bounds.w. False when it changes none.
bool BlendCopy(const LayerBase::Command& command, int x, int y, const SDL_Rect& clip, std::uint32_t* pixels,
               const SDL_Rect& bounds) {
    const SDL_Surface& raster = *command.pixels.surface;
    const std::uint32_t* extents = command.pixels.rows;
    const SDL_Rect placed{x, y, raster.w, raster.h};
    const SDL_Rect area = Intersect(Intersect(placed, clip), bounds);
    const SDL_Color& t = command.color;
    if (area.w <= 0 || area.h <= 0 || t.a == 0) return false;  // a clear tint leaves the layer as it is
    const std::uint32_t tint = (std::uint32_t{t.a} << 24U) | (std::uint32_t{t.r} << 16U) |
                               (std::uint32_t{t.g} << 8U) | std::uint32_t{t.b};
    // A white tint at partial alpha (a fade) changes the alpha alone, rounded as a tint.
    const bool fadeOnly = (tint & 0x00FFFFFFU) == 0x00FFFFFFU;
    for (int row = area.y; row < area.y + area.h; ++row) {
        // Columns of the raster's row, within the area and past its clear margins
        // (a clear pixel leaves the layer as it is).
        int first = area.x - placed.x;
        int end = first + area.w;
        if (extents != nullptr) {
            const std::uint32_t extent = extents[row - placed.y];
            first = std::max(first, static_cast<int>(extent & 0xFFFFU));
            end = std::min(end, static_cast<int>(extent >> 16U));
        }
        if (end <= first) continue;
        const auto* from = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(raster.pixels) +
                                                                  (row - placed.y) * raster.pitch) +
                           first;
        std::uint32_t* to = pixels + static_cast<std::ptrdiff_t>(row - bounds.y) * bounds.w +
                            (placed.x + first - bounds.x);
        if (tint == 0xFFFFFFFFU) {
            PixelBlend::Over(to, from, end - first);
        } else if (fadeOnly) {
            PixelBlend::FadedOver(to, from, end - first, t.a);
        } else {
            PixelBlend::TintedOver(to, from, end - first, tint);
        }
    }
    return true;
}

}  // namespace

bool SceneRenderer::DrawsAsLayer(const engine::Node& node, const engine::Matrix2D& m) const {
    // Turned by any angle, half a turn included: upright on the surface, x grows to the
    // right (m.a > 0). At half a turn each piece would otherwise be rotated on its own.
    return layerRotations && !node.children().empty() && (std::abs(m.b) > 1e-4F || m.a < 0.0F);
}

void SceneRenderer::DrawLayer(const engine::Node& node, const engine::Matrix2D& parent,
                              const engine::Matrix2D& m, float alpha, const engine::Image* image,
                              const engine::Label* label, const SDL_Rect& clip) {
    // A rotated subtree is drawn upright into a texture and that texture is rotated once:
    // the software renderer rotates each copy separately, which is slow for many pieces.
    const engine::Rect r = node.rect();
    const float margin = 0.1F * std::max(r.width, r.height);
    const engine::Rect captured{r.x - margin, r.y - margin, r.width + 2.0F * margin,
                                r.height + 2.0F * margin};
    // Drawn at the node's size without its own shrinking (a turning board is shrunk to
    // keep its corners in its area, a little more every frame): the pieces keep their
    // sizes and blit from exact rasters, and the one copy of the layer scales.
    const float k = std::max(AxisLength(m, {1.0F, 0.0F}), AxisLength(parent, {1.0F, 0.0F}));
    const int tw = std::clamp(static_cast<int>(std::ceil(captured.width * k)), 1, 4096);
    const int th = std::clamp(static_cast<int>(std::ceil(captured.height * k)), 1, 4096);
    if (layer_ == nullptr || layerWidth_ != tw || layerHeight_ != th) {
        if (layer_ != nullptr) SDL_DestroyTexture(layer_);
        layer_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
        layerWidth_ = tw;
        layerHeight_ = th;
        if (layer_ != nullptr) {
            SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_BLEND);
            // Smooth rotation costs the software renderer about three times as much; the
            // turn lasts about a second.
            if (software) SDL_SetTextureScaleMode(layer_, SDL_ScaleModeNearest);
        }
    }
    if (layer_ == nullptr || k <= 0.0F) {
        // No render target: draw the pieces rotated one by one.
        inLayer_ = true;
        if (image != nullptr) DrawImage(*image, node, m, alpha);
        if (label != nullptr) DrawLabel(*label, node, m, alpha);
        for (const engine::Node* child : node.children()) Visit(*child, m, alpha, clip);
        inLayer_ = false;
        return;
    }
    Flush();
    SDL_SetRenderTarget(renderer_, layer_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    const bool base = software && keepLayerBase;
    if (base) {
        // The layer is cleared, or started from the kept copy of its unchanged parts, once
        // the recording of its leading parts shows which.
        layerBase_.Begin(node.id(), layer_, tw, th);
        recordingBase_ = true;
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
    }
    const engine::Matrix2D upright{k, 0.0F, 0.0F, -k, -captured.x * k, (captured.y + captured.height) * k};
    const SDL_Rect inside{0, 0, tw, th};
    inLayer_ = true;
    layerClip_ = inside;
    tail_.clear();
    tailOpen_ = software && ownBlend;
    layerDrawn_ = SDL_Rect{};
    if (image != nullptr) DrawImage(*image, node, upright, 1.0F);
    if (label != nullptr) DrawLabel(*label, node, upright, 1.0F);
    EndBasePart();
    for (const engine::Node* child : node.children()) {
        Visit(*child, upright, 1.0F, inside);
        EndBasePart();
    }
    if (recordingBase_) SettleBase();
    inLayer_ = false;
    Flush();
    // Only what was drawn is turned: the margin and the corners stay out of the copy.
    const SDL_Rect drawn = Intersect(layerDrawn_, inside);
    if (base) {
        layerBase_.Finish(drawn);
        stats_.keptLayerParts += static_cast<int>(layerBase_.restoredParts());
    }
    const bool read = software && drawn.w > 0 && drawn.h > 0 && rotatedCopy_.Capture(drawn);
    if (read) {
        BlendTail(drawn);
    } else {
        DrawTailBySdl();  // no pixels to blend into: the layer itself takes them
        Flush();
    }
    tailOpen_ = false;
    SDL_SetRenderTarget(renderer_, nullptr);
    SetClip(clip);
    lastTexture_ = nullptr;
    if (software && (drawn.w <= 0 || drawn.h <= 0)) return;  // nothing drawn in the layer
    if (read) {
        // From the captured rectangle's pixels to the node's units, then to the surface.
        const float inv = 1.0F / k;
        const engine::Matrix2D fromCaptured{inv,
                                            0.0F,
                                            0.0F,
                                            -inv,
                                            captured.x + static_cast<float>(drawn.x) * inv,
                                            captured.y + captured.height - static_cast<float>(drawn.y) * inv};
        SDL_Surface* screen = ownBlend && screenSurface ? screenSurface() : nullptr;
        if (rotatedCopy_.Draw(m * fromCaptured, ToByte(alpha), clip, screen)) {
            ++stats_.quads;
            if (screen != nullptr) ++stats_.ownBlends;
            return;
        }
    }
    Quad(layer_, m, captured, 0.0F, 0.0F, 1.0F, 1.0F, SDL_Color{255, 255, 255, ToByte(alpha)});
}

void SceneRenderer::DrawTailBySdl() {
    if (tail_.empty() || drawNow_) return;
    drawNow_ = true;
    const SDL_Rect clip = layerClip_;
    std::vector<TailCopy> copies;
    copies.swap(tail_);
    for (const TailCopy& copy : copies) {
        SetClip(copy.clip);
        const LayerBase::Command& c = copy.command;
        Quad(c.texture, c.m, c.r, c.u0, c.v0, c.u1, c.v1, c.color, c.hasOpaque ? &c.opaque : nullptr,
             c.pixels);
    }
    SetClip(clip);
    drawNow_ = false;
}

void SceneRenderer::BlendTail(const SDL_Rect& drawn) {
    for (const TailCopy& copy : tail_) {
        if (BlendCopy(copy.command, copy.x, copy.y, copy.clip, rotatedCopy_.captured(), drawn)) {
            ++stats_.ownBlends;
        }
    }
    tail_.clear();
}

void SceneRenderer::EndBasePart() {
    if (recordingBase_ && !layerBase_.EndPart(layerDrawn_)) SettleBase();
}

void SceneRenderer::SettleBase() {
    recordingBase_ = false;
    const auto replay = [this](const LayerBase::Command& c, bool kept) {
        if (c.kind == LayerBase::Command::Kind::Clip) {
            SetClip(c.clip);
            return;
        }
        content_ = c.content;
        // What the kept texture is made from must be in the layer itself before it is taken.
        if (kept) DrawTailBySdl();
        drawNow_ = kept;
        Quad(c.texture, c.m, c.r, c.u0, c.v0, c.u1, c.v1, c.color, c.hasOpaque ? &c.opaque : nullptr,
             c.pixels);
        drawNow_ = false;
        Flush();  // a skewed copy is queued as geometry: drawn before the layer may be kept
    };
    // The first kept base is blended in memory, as the tail is, when all its copies go to
    // the tail: the layer's frame and flat cells are then not drawn by SDL on that frame.
    const auto keepBlended = [this, &replay](const LayerBase::Command* first, std::size_t count,
                                             std::uint32_t* pixels, const SDL_Rect& area) {
        std::size_t quads = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (first[i].kind == LayerBase::Command::Kind::Quad) ++quads;
            replay(first[i], false);
        }
        // Drawing by SDL draws the tail before it, so a shorter tail means SDL drew.
        if (tail_.size() != quads) {
            DrawTailBySdl();
            Flush();
            return false;
        }
        for (const TailCopy& copy : tail_) BlendCopy(copy.command, copy.x, copy.y, copy.clip, pixels, area);
        return true;
    };
    if (tailOpen_) {
        layerBase_.Settle(replay, keepBlended);
    } else {
        layerBase_.Settle(replay);
    }
}

void SceneRenderer::NoteLayerDrawing(const engine::Matrix2D& m, const engine::Rect& r) {
    const auto [lo, hi] = m.BoundsOf(r);
    // One pixel more on every side: a copy drawn pixel for pixel may round outwards.
    const SDL_Rect box{static_cast<int>(std::floor(lo.x)) - 1, static_cast<int>(std::floor(lo.y)) - 1,
                       static_cast<int>(std::ceil(hi.x - lo.x)) + 3,
                       static_cast<int>(std::ceil(hi.y - lo.y)) + 3};
    if (layerDrawn_.w <= 0 || layerDrawn_.h <= 0) {
        layerDrawn_ = box;
    } else {
        SDL_UnionRect(&layerDrawn_, &box, &layerDrawn_);
    }
}

}  // namespace platform::sdl
