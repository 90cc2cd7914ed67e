#include "platform/sdl/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/World.h"
#include "platform/sdl/CjkFont.h"
#include "platform/sdl/PixelBlend.h"

namespace platform::sdl {
namespace {

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F); }

float AxisLength(const engine::Matrix2D& m, engine::Vec2 v) { return m.ApplyVector(v).Length(); }

// The fonts tried after a label's own, in order: broad Latin/Greek/Cyrillic cover first.
std::vector<std::string> DefaultFallbacks() { return {"Fonts/DejaVuSans", "Fonts/NotoSans-Regular"}; }

SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{};
    if (SDL_IntersectRect(&a, &b, &out) == SDL_FALSE) return SDL_Rect{a.x, a.y, 0, 0};
    return out;
}

}  // namespace

SceneRenderer::Parts SceneRenderer::ReadParts(const engine::Node& node, float alpha) {
    Parts parts;
    parts.alpha = alpha;
    for (std::size_t i = 0; i < node.componentCount(); ++i) {
        const engine::Component* c = node.component(i);
        if (c == nullptr || c->destroyed() || !c->enabled()) continue;
        if (dynamic_cast<const engine::RectMask*>(c) != nullptr) {
            parts.masks = true;
        } else if (const auto* group = dynamic_cast<const engine::CanvasGroup*>(c)) {
            parts.alpha *= group->alpha;
        } else if (const auto* img = dynamic_cast<const engine::Image*>(c)) {
            if (parts.image == nullptr) parts.image = img;
        } else if (const auto* lbl = dynamic_cast<const engine::Label*>(c)) {
            if (parts.label == nullptr) parts.label = lbl;
        }
    }
    return parts;
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, ResourceStore& resources)
    : renderer_(renderer),
      atlas_(renderer, resources),
      text_(renderer, resources, DefaultFallbacks()),
      rotatedCopy_(renderer),
      layerBase_(renderer) {
    if (auto cjk = FindCjkFont()) text_.AddSystemFallback(*cjk);
    vertices_.reserve(4096);
    indices_.reserve(6144);
}

SceneRenderer::~SceneRenderer() {
    if (layer_ != nullptr) SDL_DestroyTexture(layer_);
    for (const SolidFill& fill : solids_) SDL_DestroyTexture(fill.texture);
}

void SceneRenderer::SetViewport(const CanvasViewport& viewport) {
    if (viewport == viewport_) return;
    viewport_ = viewport;
    ++viewportsSet_;
    atlas_.Clear();
    text_.Clear();
    labels_.Clear();
}

void SceneRenderer::Prepare(std::string_view sprite, engine::Vec2 canvasSize, bool preserveAspect,
                            engine::Color tint) {
    if (sprite.empty() || canvasSize.x <= 0.0F || canvasSize.y <= 0.0F) return;
    engine::Vec2 size = canvasSize;
    if (preserveAspect) {
        // As DrawImage fits the picture into its rectangle.
        const auto aspect = atlas_.AspectRatio(sprite);
        if (!aspect) return;
        if (size.x / size.y > *aspect) {
            size.x = size.y * *aspect;
        } else {
            size.y = size.x / *aspect;
        }
    }
    const engine::Matrix2D view = viewport_.CanvasToPixels();
    const float pw = AxisLength(view, {size.x, 0.0F});
    const float ph = AxisLength(view, {0.0F, size.y});
    if (pw < 0.5F || ph < 0.5F) return;
    const int w = static_cast<int>(std::lround(pw));
    const int h = static_cast<int>(std::lround(ph));
    if (!atlas_.Prepare(sprite, w, h)) return;
    // The colour DrawImage bakes once the picture rests in it (a tint of the raster just made).
    const SDL_Color color{ToByte(tint.r), ToByte(tint.g), ToByte(tint.b), ToByte(tint.a)};
    if (color.a > 0 && !(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255))
        static_cast<void>(atlas_.Get(sprite, w, h, color));
}

void SceneRenderer::PrepareImage(const engine::Image& image, const engine::Node& node, float restScale,
                                 std::span<const float> frameScales) {
    const engine::Color& c = image.color;
    if (image.sprite.empty() || c.a <= 0.002F || restScale <= 0.0F) return;
    const engine::Matrix2D m = viewport_.CanvasToPixels() * node.WorldMatrix();
    engine::Rect r = node.rect();
    if (r.width <= 0.0F || r.height <= 0.0F) return;
    // The raster's size in device pixels at the node's present scale, as drawn.
    float pw = 0.0F;
    float ph = 0.0F;
    const auto& border = image.sliceBorder;
    if (image.type == engine::Image::Type::Sliced && border.left + border.right + border.top + border.bottom > 0.0F) {
        const auto natural = atlas_.NaturalSize(image.sprite);
        if (!natural || natural->x <= 0 || natural->y <= 0) return;
        const float scale = std::max(0.0F, image.sliceScale);
        pw = static_cast<float>(natural->x) * scale * AxisLength(m, {1.0F, 0.0F});
        ph = static_cast<float>(natural->y) * scale * AxisLength(m, {0.0F, 1.0F});
    } else {
        if (image.preserveAspect) {
            const auto aspect = atlas_.AspectRatio(image.sprite);
            if (!aspect) return;
            if (r.width / r.height > *aspect) {
                r.width = r.height * *aspect;
            } else {
                r.height = r.width / *aspect;
            }
        }
        pw = AxisLength(m, {r.width, 0.0F});
        ph = AxisLength(m, {0.0F, r.height});
    }
    const auto pixels = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 1, 2048); };
    if (pw * restScale < 0.5F || ph * restScale < 0.5F) return;
    const int w = pixels(pw * restScale);
    const int h = pixels(ph * restScale);
    if (!atlas_.Prepare(image.sprite, w, h)) return;
    const SDL_Color color{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
    if (!(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255))
        static_cast<void>(atlas_.Get(image.sprite, w, h, color));
    // While the size changes the atlas draws from size buckets; a size drawn two frames
    // running counts as at rest and gets its exact raster.
    std::vector<std::pair<int, int>> buckets;
    std::vector<std::pair<int, int>> held;
    const std::pair<int, int> rest{SpriteAtlas::RoundUpSize(w), SpriteAtlas::RoundUpSize(h)};
    std::pair<int, int> previous{0, 0};
    for (const float s : frameScales) {
        if (s <= 0.0F || pw * s < 0.5F || ph * s < 0.5F) {
            previous = {0, 0};
            continue;
        }
        const int sw = pixels(pw * s);
        const int sh = pixels(ph * s);
        const std::pair<int, int> size{SpriteAtlas::RoundUpSize(sw), SpriteAtlas::RoundUpSize(sh)};
        const bool repeated = size == previous;
        previous = size;
        if (size == rest) continue;  // drawn from the rest raster
        const std::pair<int, int> bucket{SpriteAtlas::BucketSize(sw), SpriteAtlas::BucketSize(sh)};
        if (std::find(buckets.begin(), buckets.end(), bucket) == buckets.end()) buckets.push_back(bucket);
        if (repeated && std::find(held.begin(), held.end(), size) == held.end()) held.push_back(size);
    }
    for (const auto& [bw, bh] : buckets) static_cast<void>(atlas_.PrepareChanging(image.sprite, bw, bh));
    for (const auto& [hw, hh] : held) static_cast<void>(atlas_.Prepare(image.sprite, hw, hh));
}

void SceneRenderer::Draw(const engine::World& world) {
    stats_ = {};
    lastTexture_ = nullptr;
    atlas_.BeginFrame();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, ToByte(letterboxColor.r), ToByte(letterboxColor.g),
                           ToByte(letterboxColor.b), 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect area{viewport_.areaX, viewport_.areaY, viewport_.areaWidth, viewport_.areaHeight};
    const engine::Matrix2D view = viewport_.CanvasToPixels();
    // What lies under the last opaque picture that fills the whole canvas cannot be seen.
    cover_ = nullptr;
    const auto& roots = world.roots();
    for (auto it = roots.rbegin(); it != roots.rend() && cover_ == nullptr; ++it)
        cover_ = LastCover(**it, view, 1.0F, area);
    if (cover_ == nullptr) {
        SDL_SetRenderDrawColor(renderer_, ToByte(canvasColor.r), ToByte(canvasColor.g), ToByte(canvasColor.b),
                               255);
        SDL_RenderFillRect(renderer_, &area);
    }
    SetClip(area);
    for (const engine::Node* root : roots) Visit(*root, view, 1.0F, area);
    cover_ = nullptr;
    Flush();
    SDL_RenderSetClipRect(renderer_, nullptr);
    text_.EndFrame();
    ++frame_;
    if (frame_ % 600 == 0) {
        std::erase_if(steady_, [this](const auto& item) { return item.second.seen + 2 < frame_; });
    }
}

void SceneRenderer::Visit(const engine::Node& node, const engine::Matrix2D& parent, float alpha,
                          const SDL_Rect& clip) {
    if (!node.activeSelf() || node.destroyPending()) return;
    const engine::Matrix2D m = parent * node.LocalMatrix();
    const Parts parts = ReadParts(node, alpha);
    const engine::Image* image = parts.image;
    const engine::Label* label = parts.label;
    const bool masks = parts.masks;
    alpha = parts.alpha;
    if (alpha <= 0.002F) return;
    if (&node == cover_) cover_ = nullptr;  // drawing starts with the cover
    const bool covered = cover_ != nullptr;
    if (!inLayer_ && DrawsAsLayer(node, m)) {
        // A cover is never inside a layer, so a layer before it is hidden as a whole.
        if (!covered) DrawLayer(node, parent, m, alpha, image, label, clip);
        return;
    }
    if (image != nullptr && !covered) DrawImage(*image, node, m, alpha);
    if (label != nullptr && !covered) DrawLabel(*label, node, m, alpha);

    SDL_Rect childClip = clip;
    const bool clips = masks || (clipsChildren && clipsChildren(node));
    if (clips) {
        const auto [lo, hi] = m.BoundsOf(node.rect());
        const SDL_Rect own{static_cast<int>(std::floor(lo.x)), static_cast<int>(std::floor(lo.y)),
                           static_cast<int>(std::ceil(hi.x - lo.x)), static_cast<int>(std::ceil(hi.y - lo.y))};
        childClip = Intersect(clip, own);
        SetClip(childClip);
    }
    for (const engine::Node* child : node.children()) Visit(*child, m, alpha, childClip);
    if (clips) SetClip(clip);
}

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
        Quad(c.texture, c.m, c.r, c.u0, c.v0, c.u1, c.v1, c.color, c.hasOpaque ? &c.opaque : nullptr, c.pixels);
    }
    SetClip(clip);
    drawNow_ = false;
}

void SceneRenderer::BlendTail(const SDL_Rect& drawn) {
    std::uint32_t* layer = rotatedCopy_.captured();
    const int width = rotatedCopy_.capturedWidth();
    for (const TailCopy& copy : tail_) {
        const SDL_Surface& raster = *copy.command.pixels;
        const SDL_Rect placed{copy.x, copy.y, raster.w, raster.h};
        SDL_Rect area = Intersect(Intersect(placed, copy.clip), drawn);
        const SDL_Color& t = copy.command.color;
        if (area.w <= 0 || area.h <= 0 || t.a == 0) continue;  // a clear tint leaves the layer as it is
        ++stats_.ownBlends;
        const std::uint32_t tint = (std::uint32_t{t.a} << 24U) | (std::uint32_t{t.r} << 16U) |
                                   (std::uint32_t{t.g} << 8U) | std::uint32_t{t.b};
        // A white tint at partial alpha (a fade) changes the alpha alone, rounded as a tint.
        const bool fadeOnly = (tint & 0x00FFFFFFU) == 0x00FFFFFFU;
        for (int y = area.y; y < area.y + area.h; ++y) {
            const auto* from = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(raster.pixels) +
                                                                      (y - placed.y) * raster.pitch) +
                               (area.x - placed.x);
            std::uint32_t* to = layer + static_cast<std::ptrdiff_t>(y - drawn.y) * width + (area.x - drawn.x);
            if (tint == 0xFFFFFFFFU) {
                PixelBlend::Over(to, from, area.w);
            } else if (fadeOnly) {
                PixelBlend::FadedOver(to, from, area.w, t.a);
            } else {
                PixelBlend::TintedOver(to, from, area.w, tint);
            }
        }
    }
    tail_.clear();
}

void SceneRenderer::EndBasePart() {
    if (recordingBase_ && !layerBase_.EndPart(layerDrawn_)) SettleBase();
}

void SceneRenderer::SettleBase() {
    recordingBase_ = false;
    layerBase_.Settle([this](const LayerBase::Command& c, bool kept) {
        if (c.kind == LayerBase::Command::Kind::Clip) {
            SetClip(c.clip);
            return;
        }
        content_ = c.content;
        // What the kept texture is made from must be in the layer itself before it is taken.
        if (kept) DrawTailBySdl();
        drawNow_ = kept;
        Quad(c.texture, c.m, c.r, c.u0, c.v0, c.u1, c.v1, c.color, c.hasOpaque ? &c.opaque : nullptr, c.pixels);
        drawNow_ = false;
        Flush();  // a skewed copy is queued as geometry: drawn before the layer may be kept
    });
}

const engine::Node* SceneRenderer::LastCover(const engine::Node& node, const engine::Matrix2D& parent,
                                             float alpha, const SDL_Rect& area) {
    // The same walk as Visit, backwards: the last node in drawing order wins.
    if (!node.activeSelf() || node.destroyPending()) return nullptr;
    const engine::Matrix2D m = parent * node.LocalMatrix();
    const Parts parts = ReadParts(node, alpha);
    if (parts.alpha <= 0.002F) return nullptr;
    const bool axisAligned = std::abs(m.b) < 1e-4F && std::abs(m.c) < 1e-4F;
    if (DrawsAsLayer(node, m)) return nullptr;
    // A clipped subtree covers at most its clip.
    if (!parts.masks && !(clipsChildren && clipsChildren(node))) {
        const auto& children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (const engine::Node* cover = LastCover(**it, m, parts.alpha, area)) return cover;
        }
    }
    if (parts.image != nullptr && axisAligned && Covers(*parts.image, node, m, parts.alpha, area))
        return &node;
    return nullptr;
}

bool SceneRenderer::Covers(const engine::Image& image, const engine::Node& node, const engine::Matrix2D& m,
                           float alpha, const SDL_Rect& area) {
    // Only a plain picture drawn upright at full strength from an opaque raster, placed as
    // Quad places it.
    if (image.sprite.empty() || image.type != engine::Image::Type::Simple || image.preserveAspect)
        return false;
    if (ToByte(image.color.a * alpha) != 255 || m.a <= 0.0F || m.d >= 0.0F) return false;
    const engine::Rect r = node.rect();
    const float pw = AxisLength(m, {r.width, 0.0F});
    const float ph = AxisLength(m, {0.0F, r.height});
    const SpriteAtlas::Region* region =
        atlas_.Find(image.sprite, static_cast<int>(std::lround(pw)), static_cast<int>(std::lround(ph)));
    if (region == nullptr || !region->IsOpaque()) return false;
    float w = pw;
    float h = ph;
    if (std::abs(w - static_cast<float>(region->rect.w)) <= 2.0F &&
        std::abs(h - static_cast<float>(region->rect.h)) <= 2.0F) {
        w = static_cast<float>(region->rect.w);
        h = static_cast<float>(region->rect.h);
    }
    const engine::Vec2 centre = m.Apply(r.center());
    const float x = std::round(centre.x - w * 0.5F);
    const float y = std::round(centre.y - h * 0.5F);
    return x <= static_cast<float>(area.x) && y <= static_cast<float>(area.y) &&
           x + w >= static_cast<float>(area.x + area.w) && y + h >= static_cast<float>(area.y + area.h);
}

void SceneRenderer::NoteLayerDrawing(const engine::Matrix2D& m, const engine::Rect& r) {
    const auto [lo, hi] = m.BoundsOf(r);
    // One pixel more on every side: a copy drawn pixel for pixel may round outwards.
    const SDL_Rect box{static_cast<int>(std::floor(lo.x)) - 1, static_cast<int>(std::floor(lo.y)) - 1,
                       static_cast<int>(std::ceil(hi.x - lo.x)) + 3, static_cast<int>(std::ceil(hi.y - lo.y)) + 3};
    if (layerDrawn_.w <= 0 || layerDrawn_.h <= 0) {
        layerDrawn_ = box;
    } else {
        SDL_UnionRect(&layerDrawn_, &box, &layerDrawn_);
    }
}

bool SceneRenderer::IsSteady(const engine::Node& node, SDL_Color color) {
    Steady& entry = steady_[node.id()];
    const bool same = entry.seen + 1 == frame_ && entry.color.r == color.r && entry.color.g == color.g &&
                      entry.color.b == color.b && entry.color.a == color.a;
    entry.frames = same ? entry.frames + 1 : 0;
    entry.color = color;
    entry.seen = frame_;
    return entry.frames >= kSteadyFrames;
}

void SceneRenderer::SetClip(const SDL_Rect& clip) {
    if (recordingBase_) {
        LayerBase::Command command;
        command.kind = LayerBase::Command::Kind::Clip;
        command.clip = clip;
        layerBase_.Add(command);
        return;
    }
    Flush();
    if (inLayer_) layerClip_ = clip;
    SDL_RenderSetClipRect(renderer_, &clip);
}

void SceneRenderer::DrawImage(const engine::Image& image, const engine::Node& node, const engine::Matrix2D& m,
                              float alpha) {
    const engine::Color& c = image.color;
    const float a = c.a * alpha;
    if (a <= 0.002F) return;
    engine::Rect r = node.rect();
    if (r.width <= 0.0F || r.height <= 0.0F) return;
    SDL_Color color{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(a)};
    const bool filled = image.type == engine::Image::Type::Filled;
    const float fill = filled ? std::clamp(image.fillAmount, 0.0F, 1.0F) : 1.0F;
    if (fill <= 0.0F) return;
    const auto& border = image.sliceBorder;
    if (image.type == engine::Image::Type::Sliced && !image.sprite.empty() &&
        border.left + border.right + border.top + border.bottom > 0.0F) {
        DrawSliced(image, node, m, r, color);
        return;
    }

    SDL_Texture* texture = nullptr;
    const SDL_Rect* opaque = nullptr;
    float u0 = 0.0F;
    float v0 = 0.0F;
    float u1 = 1.0F;
    float v1 = 1.0F;
    if (!image.sprite.empty()) {
        if (image.preserveAspect) {
            if (auto aspect = atlas_.AspectRatio(image.sprite)) {
                const float rectAspect = r.width / r.height;
                if (rectAspect > *aspect) {
                    const float w = r.height * *aspect;
                    r.x += (r.width - w) * 0.5F;
                    r.width = w;
                } else {
                    const float h = r.width / *aspect;
                    r.y += (r.height - h) * 0.5F;
                    r.height = h;
                }
            }
        }
        const float pw = AxisLength(m, {r.width, 0.0F});
        const float ph = AxisLength(m, {0.0F, r.height});
        if (pw < 0.5F || ph < 0.5F) return;
        const SpriteAtlas::Region* region = nullptr;
        const bool steady = IsSteady(node, color);
        const int iw = static_cast<int>(std::lround(pw));
        const int ih = static_cast<int>(std::lround(ph));
        if (tailOpen_ && !filled) {
            // Into a turned layer: the untinted raster and the tint, blended by the renderer
            // (the bytes of the tint baked as below and copied by SDL).
            const SpriteAtlas::Region* plain = atlas_.Get(image.sprite, iw, ih);
            const SDL_Surface* raster = plain != nullptr ? atlas_.UntintedPixels(image.sprite, iw, ih) : nullptr;
            const bool white = color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255;
            if (raster != nullptr && raster->w == plain->rect.w && raster->h == plain->rect.h &&
                (white || steady || (raster->w <= 512 && raster->h <= 512))) {
                content_ = plain->serial;
                const auto pageW = static_cast<float>(plain->pageWidth);
                const auto pageH = static_cast<float>(plain->pageHeight);
                Quad(plain->texture, m, r, static_cast<float>(plain->rect.x) / pageW,
                     static_cast<float>(plain->rect.y) / pageH,
                     static_cast<float>(plain->rect.x + plain->rect.w) / pageW,
                     static_cast<float>(plain->rect.y + plain->rect.h) / pageH, color, &plain->opaque, raster);
                return;
            }
        }
        if (steady) {
            // A colour that stays put is baked into a raster of its own and drawn unmodulated.
            region = atlas_.Get(image.sprite, iw, ih, color);
            if (region != nullptr) color = SDL_Color{255, 255, 255, 255};
        } else if (software && !(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255)) {
            // A colour that changes (a fade): baked for this frame only. The software
            // renderer's modulated copies are several times slower than plain ones.
            region = atlas_.GetForThisFrame(image.sprite, iw, ih, color);
            if (region != nullptr) color = SDL_Color{255, 255, 255, 255};
        }
        if (region == nullptr) region = atlas_.Get(image.sprite, iw, ih);
        if (region == nullptr) return;
        texture = region->texture;
        opaque = &region->opaque;
        content_ = region->serial;
        const auto pw0 = static_cast<float>(region->pageWidth);
        const auto ph0 = static_cast<float>(region->pageHeight);
        u0 = static_cast<float>(region->rect.x) / pw0;
        v0 = static_cast<float>(region->rect.y) / ph0;
        u1 = static_cast<float>(region->rect.x + region->rect.w) / pw0;
        v1 = static_cast<float>(region->rect.y + region->rect.h) / ph0;
    }
    if (filled && image.fillMethod == engine::Image::FillMethod::Radial360 && fill < 1.0F) {
        Radial(texture, m, r, fill, u0, v0, u1, v1, color);
        return;
    }
    if (filled && fill < 1.0F) {
        if (image.fillMethod == engine::Image::FillMethod::Vertical) {
            // From the bottom up; texture v grows downwards.
            r.height *= fill;
            v0 = v1 - (v1 - v0) * fill;
        } else {
            r.width *= fill;
            u1 = u0 + (u1 - u0) * fill;
        }
    }
    Quad(texture, m, r, u0, v0, u1, v1, color, filled ? nullptr : opaque);
}

void SceneRenderer::DrawSliced(const engine::Image& image, const engine::Node& node,
                               const engine::Matrix2D& m, const engine::Rect& r, SDL_Color color) {
    const auto natural = atlas_.NaturalSize(image.sprite);
    if (!natural || natural->x <= 0 || natural->y <= 0) return;
    const auto nw = static_cast<float>(natural->x);
    const auto nh = static_cast<float>(natural->y);
    const auto& b = image.sliceBorder;
    // Borders past the middle of the picture would cross: keep each within it.
    const float left = std::min(b.left, nw);
    const float right = std::min(b.right, nw - left);
    const float bottom = std::min(b.bottom, nh);
    const float top = std::min(b.top, nh - bottom);
    const float scale = std::max(0.0F, image.sliceScale);
    // Corners in canvas units, shrunk together where the rectangle cannot hold two.
    float cl = left * scale;
    float cr = right * scale;
    float cb = bottom * scale;
    float ct = top * scale;
    if (cl + cr > r.width && cl + cr > 0.0F) {
        const float k = r.width / (cl + cr);
        cl *= k;
        cr *= k;
    }
    if (cb + ct > r.height && cb + ct > 0.0F) {
        const float k = r.height / (cb + ct);
        cb *= k;
        ct *= k;
    }
    // One raster where a sprite pixel is as big as it is drawn at full corner size.
    const float kx = AxisLength(m, {1.0F, 0.0F});
    const float ky = AxisLength(m, {0.0F, 1.0F});
    const int rw = std::clamp(static_cast<int>(std::lround(nw * scale * kx)), 1, 2048);
    const int rh = std::clamp(static_cast<int>(std::lround(nh * scale * ky)), 1, 2048);
    const SpriteAtlas::Region* region = nullptr;
    if (IsSteady(node, color)) {
        region = atlas_.Get(image.sprite, rw, rh, color);
        if (region != nullptr) color = SDL_Color{255, 255, 255, 255};
    }
    if (region == nullptr) region = atlas_.Get(image.sprite, rw, rh);
    if (region == nullptr) return;
    content_ = region->serial;
    const auto pageW = static_cast<float>(region->pageWidth);
    const auto pageH = static_cast<float>(region->pageHeight);
    const float u0 = static_cast<float>(region->rect.x) / pageW;
    const float u1 = static_cast<float>(region->rect.x + region->rect.w) / pageW;
    const float v0 = static_cast<float>(region->rect.y) / pageH;  // the picture's top
    const float v1 = static_cast<float>(region->rect.y + region->rect.h) / pageH;
    // Edges, left to right and bottom to top, on the canvas and in the texture.
    const std::array<float, 4> xs{r.x, r.x + cl, r.x + r.width - cr, r.x + r.width};
    const std::array<float, 4> us{u0, u0 + (u1 - u0) * left / nw, u1 - (u1 - u0) * right / nw, u1};
    const std::array<float, 4> ys{r.y, r.y + cb, r.y + r.height - ct, r.y + r.height};
    const std::array<float, 4> vs{v1, v1 - (v1 - v0) * bottom / nh, v0 + (v1 - v0) * top / nh, v0};
    // The stretched middle of a panel is most of its pixels; when the raster is opaque
    // there it is copied, not blended (the same pixels, several times faster in software).
    const SDL_Rect& o = region->opaque;
    const float mx0 = left / nw * static_cast<float>(region->rect.w);
    const float mx1 = (nw - right) / nw * static_cast<float>(region->rect.w);
    const float my0 = top / nh * static_cast<float>(region->rect.h);
    const float my1 = (nh - bottom) / nh * static_cast<float>(region->rect.h);
    const bool opaqueMiddle = o.w > 0 && static_cast<float>(o.x) <= std::floor(mx0) &&
                              static_cast<float>(o.x + o.w) >= std::ceil(mx1) && static_cast<float>(o.y) <= std::floor(my0) &&
                              static_cast<float>(o.y + o.h) >= std::ceil(my1);
    const SDL_Rect wholePiece{0, 0, region->rect.w, region->rect.h};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1 && !image.fillCenter) continue;
            const auto c = static_cast<std::size_t>(column);
            const auto w = static_cast<std::size_t>(row);
            const engine::Rect piece{xs[c], ys[w], xs[c + 1] - xs[c], ys[w + 1] - ys[w]};
            if (piece.width <= 0.0F || piece.height <= 0.0F || us[c + 1] <= us[c] || vs[w] <= vs[w + 1])
                continue;
            const bool middle = row == 1 && column == 1;
            Quad(region->texture, m, piece, us[c], vs[w + 1], us[c + 1], vs[w], color,
                 middle && opaqueMiddle ? &wholePiece : nullptr);
        }
    }
}

namespace {

// What a label shows, in canvas units (the wrap width is the node's).
TextLook LookOf(const engine::Label& label, const engine::Rect& r, int column) {
    TextLook look;
    look.text = label.text;
    look.font = label.font;
    look.fontSize = label.fontSize;
    look.color = label.color;
    look.boxWidth = label.wrap ? r.width : 0.0F;
    look.align = column;
    look.richText = label.richText;
    return look;
}

}  // namespace

void SceneRenderer::PrepareLabel(const engine::Label& label, const engine::Node& node, float restScale) {
    if (label.color.a <= 0.002F || label.text.empty() || restScale <= 0.0F) return;
    const engine::Matrix2D m = viewport_.CanvasToPixels() * node.WorldMatrix();
    const float scale = AxisLength(m, {1.0F, 0.0F}) * restScale;
    if (scale <= 0.0F) return;
    labels_.Prepare(LookOf(label, node.rect(), static_cast<int>(label.alignment) % 3), scale);
}

void SceneRenderer::DrawLabel(const engine::Label& label, const engine::Node& node, const engine::Matrix2D& m,
                              float alpha) {
    const float a = label.color.a * alpha;
    if (a <= 0.002F || label.text.empty()) return;
    const engine::Rect r = node.rect();
    const float scale = AxisLength(m, {1.0F, 0.0F});
    if (scale <= 0.0F) return;
    const auto index = static_cast<int>(label.alignment);
    const int column = index % 3;  // left, centre, right
    const int row = index / 3;     // top, middle, bottom

    // While the label's scale changes the block may be one laid out at another scale.
    const LabelText::Drawn drawn = labels_.Render(LookOf(label, r, column), scale, node.id());
    const TextRenderer::Block* block = drawn.block;
    if (block == nullptr) return;
    ++stats_.labels;

    const float w = static_cast<float>(block->width) / drawn.pixelsPerUnit;
    const float h = static_cast<float>(block->height) / drawn.pixelsPerUnit;
    engine::Rect placed{r.x, r.y, w, h};
    placed.x = column == 0 ? r.x : (column == 2 ? r.x + r.width - w : r.x + (r.width - w) * 0.5F);
    placed.y = row == 0 ? r.y + r.height - h : (row == 2 ? r.y : r.y + (r.height - h) * 0.5F);
    content_ = 0;  // a text block's raster has no serial: never kept in a layer's base
    Quad(block->texture, m, placed, 0.0F, 0.0F, 1.0F, 1.0F, SDL_Color{255, 255, 255, ToByte(a)});
}

void SceneRenderer::Use(SDL_Texture* texture) {
    if (texture != batchTexture_ || vertices_.size() > 60000) {
        Flush();
        batchTexture_ = texture;
    }
    if (texture != lastTexture_) {
        ++stats_.batches;
        lastTexture_ = texture;
    }
}

void SceneRenderer::Quad(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float u0,
                         float v0, float u1, float v1, SDL_Color color, const SDL_Rect* opaque,
                         const SDL_Surface* pixels) {
    if (inLayer_) NoteLayerDrawing(m, r);
    if (recordingBase_) {
        if (texture == nullptr || content_ != 0) {
            LayerBase::Command command;
            command.texture = texture;
            command.content = texture != nullptr ? content_ : 0;
            command.m = m;
            command.r = r;
            command.u0 = u0;
            command.v0 = v0;
            command.u1 = u1;
            command.v1 = v1;
            command.color = color;
            command.hasOpaque = opaque != nullptr;
            if (opaque != nullptr) command.opaque = *opaque;
            command.pixels = pixels;
            layerBase_.Add(command);
            return;
        }
        SettleBase();  // contents not known by serial: what came before is drawn first
    }
    ++stats_.quads;
    const engine::Vec2 tl = m.Apply({r.x, r.y + r.height});
    const engine::Vec2 br = m.Apply({r.x + r.width, r.y});
    const bool axisAligned = std::abs(m.b) < 1e-4F && std::abs(m.c) < 1e-4F;
    const engine::Vec2 xAxis = m.ApplyVector({r.width, 0.0F});
    const engine::Vec2 yAxis = m.ApplyVector({0.0F, r.height});
    const bool skewed =
        std::abs(xAxis.x * yAxis.x + xAxis.y * yAxis.y) > 1e-3F * xAxis.Length() * yAxis.Length();
    if (skewed) {
        QueueGeometry(texture, m, r, u0, v0, u1, v1, color);
        return;
    }
    if (texture == nullptr) DrawTailBySdl();
    Flush();
    if (texture != lastTexture_) {
        ++stats_.batches;
        lastTexture_ = texture;
    }
    if (texture == nullptr) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
        if (axisAligned) {
            const SDL_FRect dst{std::min(tl.x, br.x), std::min(tl.y, br.y), std::abs(br.x - tl.x),
                                std::abs(br.y - tl.y)};
            // A large see-through rectangle (a popup's dimming): the software renderer
            // blends an opaque picture by one alpha for the whole copy about three times
            // faster than it fills with blending.
            if (software && color.a < 255 && dst.w * dst.h >= kSolidMinPixels) {
                if (SDL_Texture* solid = Solid(static_cast<int>(dst.w), static_cast<int>(dst.h), color)) {
                    SDL_SetTextureAlphaMod(solid, color.a);
                    SDL_RenderCopyF(renderer_, solid, nullptr, &dst);
                    return;
                }
            }
            SDL_RenderFillRectF(renderer_, &dst);
        } else {
            QueueGeometry(texture, m, r, u0, v0, u1, v1, color);
        }
        return;
    }
    int tw = 0;
    int th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    SDL_Rect src{static_cast<int>(std::lround(u0 * static_cast<float>(tw))),
                       static_cast<int>(std::lround(v0 * static_cast<float>(th))),
                       static_cast<int>(std::lround((u1 - u0) * static_cast<float>(tw))),
                       static_cast<int>(std::lround((v1 - v0) * static_cast<float>(th)))};
    float w = xAxis.Length();
    float h = yAxis.Length();
    // Rasters are made at the drawn size; drawing them pixel for pixel keeps them sharp
    // and lets the software renderer blit without scaling.
    if (std::abs(w - static_cast<float>(src.w)) <= 2.0F && std::abs(h - static_cast<float>(src.h)) <= 2.0F) {
        w = static_cast<float>(src.w);
        h = static_cast<float>(src.h);
    }
    const engine::Vec2 centre = (tl + br) * 0.5F;
    SDL_FRect dst{centre.x - w * 0.5F, centre.y - h * 0.5F, w, h};
    if (axisAligned) {
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
    }
    // Canvas y is up and the surface's down, so an unmirrored node has a negative
    // determinant in surface pixels.
    const bool mirrored = m.Determinant() > 0.0F;
    const double angle = axisAligned ? (xAxis.x < 0.0F ? 180.0 : 0.0)
                                     : std::atan2(xAxis.y, xAxis.x) * 180.0 / 3.14159265358979;
    const bool exact = dst.w == static_cast<float>(src.w) && dst.h == static_cast<float>(src.h);
    const bool upright = angle == 0.0 && !mirrored;
    bool allOpaque =
        opaque != nullptr && opaque->x == 0 && opaque->y == 0 && opaque->w >= src.w && opaque->h >= src.h;
    if (pixels != nullptr && tailOpen_ && !drawNow_ && upright && exact && axisAligned && pixels->w == src.w &&
        pixels->h == src.h) {
        // Left for the layer's pixels once they are read back (BlendTail).
        LayerBase::Command command;
        command.texture = texture;
        command.m = m;
        command.r = r;
        command.u0 = u0;
        command.v0 = v0;
        command.u1 = u1;
        command.v1 = v1;
        command.color = color;
        command.hasOpaque = opaque != nullptr;
        if (opaque != nullptr) command.opaque = *opaque;
        command.pixels = pixels;
        tail_.push_back(TailCopy{command, static_cast<int>(dst.x), static_cast<int>(dst.y), layerClip_});
        return;
    }
    DrawTailBySdl();
    if (pixels != nullptr && !(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255)) {
        // Drawn by SDL after all: the tint baked for this frame, as DrawImage bakes a
        // fade, and blended whole (an opaque pixel blends to itself).
        if (const SpriteAtlas::Region* baked = atlas_.TintForThisFrame(pixels, color)) {
            texture = baked->texture;
            src = baked->rect;
            color = SDL_Color{255, 255, 255, 255};
            opaque = nullptr;
            allOpaque = false;
        }
    }
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    if (upright && allOpaque && color.a == 255) {
        // An opaque picture at full strength hides what is under it: copied, not blended
        // (a fading one blends like any other).
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_RenderCopyF(renderer_, texture, &src, &dst);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    } else if (upright && exact && opaque != nullptr && opaque->w > 0 && color.r == 255 && color.g == 255 &&
               color.b == 255 && color.a == 255) {
        // A big panel: its opaque middle is a plain copy, only the rim is blended.
        const SDL_Rect& o = *opaque;
        const auto ox = static_cast<float>(o.x);
        const auto oy = static_cast<float>(o.y);
        const auto ow = static_cast<float>(o.w);
        const auto oh = static_cast<float>(o.h);
        const SDL_Rect inner{src.x + o.x, src.y + o.y, o.w, o.h};
        const SDL_FRect innerDst{dst.x + ox, dst.y + oy, ow, oh};
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_RenderCopyF(renderer_, texture, &inner, &innerDst);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        const int bottom = o.y + o.h;
        const int right = o.x + o.w;
        const SDL_Rect rims[4] = {{0, 0, src.w, o.y},
                                  {0, bottom, src.w, src.h - bottom},
                                  {0, o.y, o.x, o.h},
                                  {right, o.y, src.w - right, o.h}};
        for (const SDL_Rect& rim : rims) {
            if (rim.w <= 0 || rim.h <= 0) continue;
            const SDL_Rect part{src.x + rim.x, src.y + rim.y, rim.w, rim.h};
            const SDL_FRect partDst{dst.x + static_cast<float>(rim.x), dst.y + static_cast<float>(rim.y),
                                    static_cast<float>(rim.w), static_cast<float>(rim.h)};
            SDL_RenderCopyF(renderer_, texture, &part, &partDst);
        }
    } else if (upright) {
        SDL_RenderCopyF(renderer_, texture, &src, &dst);
    } else {
        SDL_RenderCopyExF(renderer_, texture, &src, &dst, angle, nullptr,
                          mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    }
}

SDL_Texture* SceneRenderer::Solid(int w, int h, SDL_Color color) {
    if (w <= 0 || h <= 0) return nullptr;
    const Uint32 rgb = (Uint32{color.r} << 16U) | (Uint32{color.g} << 8U) | Uint32{color.b};
    for (SolidFill& fill : solids_) {
        if (fill.w == w && fill.h == h && fill.rgb == rgb) {
            fill.used = frame_;
            return fill.texture;
        }
    }
    // Without an alpha channel, so SDL blends it by the copy's alpha alone.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture == nullptr) return nullptr;
    const std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), rgb);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (solids_.size() >= kSolidFills) {
        auto oldest =
            std::min_element(solids_.begin(), solids_.end(),
                             [](const SolidFill& a, const SolidFill& b) { return a.used < b.used; });
        SDL_DestroyTexture(oldest->texture);
        solids_.erase(oldest);
    }
    solids_.push_back(SolidFill{w, h, rgb, texture, frame_});
    return texture;
}

void SceneRenderer::QueueGeometry(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r,
                                  float u0, float v0, float u1, float v1, SDL_Color color) {
    if (inLayer_) NoteLayerDrawing(m, r);
    DrawTailBySdl();
    Use(texture);
    const auto base = static_cast<int>(vertices_.size());
    // Local y is up, texture v is down: the top edge (y + height) takes v0.
    const engine::Vec2 bl = m.Apply({r.x, r.y});
    const engine::Vec2 br = m.Apply({r.x + r.width, r.y});
    const engine::Vec2 tr = m.Apply({r.x + r.width, r.y + r.height});
    const engine::Vec2 tl = m.Apply({r.x, r.y + r.height});
    vertices_.push_back(SDL_Vertex{{tl.x, tl.y}, color, {u0, v0}});
    vertices_.push_back(SDL_Vertex{{tr.x, tr.y}, color, {u1, v0}});
    vertices_.push_back(SDL_Vertex{{br.x, br.y}, color, {u1, v1}});
    vertices_.push_back(SDL_Vertex{{bl.x, bl.y}, color, {u0, v1}});
    for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
}

void SceneRenderer::Radial(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float fill,
                           float u0, float v0, float u1, float v1, SDL_Color color) {
    if (recordingBase_) SettleBase();  // a fan is not recorded: what came before is drawn first
    // A fan from the centre, clockwise from the top, through the corners it passes.
    if (inLayer_) NoteLayerDrawing(m, r);
    DrawTailBySdl();
    Use(texture);
    auto point = [&](float degrees) {
        const float rad = degrees * 3.14159265F / 180.0F;
        const float sx = std::sin(rad);
        const float sy = std::cos(rad);
        const float t = 0.5F / std::max(std::abs(sx), std::abs(sy));
        return engine::Vec2{0.5F + sx * t, 0.5F + sy * t};  // unit square, y up
    };
    auto vertex = [&](engine::Vec2 unit) {
        const engine::Vec2 local{r.x + unit.x * r.width, r.y + unit.y * r.height};
        const engine::Vec2 p = m.Apply(local);
        return SDL_Vertex{{p.x, p.y}, color, {u0 + (u1 - u0) * unit.x, v1 - (v1 - v0) * unit.y}};
    };
    const float end = fill * 360.0F;
    std::vector<float> angles{0.0F};
    for (float corner : {45.0F, 135.0F, 225.0F, 315.0F}) {
        if (corner < end) angles.push_back(corner);
    }
    angles.push_back(end);
    ++stats_.quads;
    const auto centre = static_cast<int>(vertices_.size());
    vertices_.push_back(vertex({0.5F, 0.5F}));
    for (std::size_t i = 0; i < angles.size(); ++i) vertices_.push_back(vertex(point(angles[i])));
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        indices_.push_back(centre);
        indices_.push_back(centre + 1 + static_cast<int>(i));
        indices_.push_back(centre + 2 + static_cast<int>(i));
    }
}

void SceneRenderer::Flush() {
    if (indices_.empty()) return;
    if (batchTexture_ != nullptr) {
        SDL_SetTextureColorMod(batchTexture_, 255, 255, 255);
        SDL_SetTextureAlphaMod(batchTexture_, 255);
    }
    SDL_RenderGeometry(renderer_, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
}

}  // namespace platform::sdl
