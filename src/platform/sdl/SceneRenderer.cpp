// The scene walk: the roots in order, each node's parts, what a full-canvas picture
// hides, and which colours hold still.
#include "platform/sdl/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/World.h"
#include "platform/sdl/CjkFont.h"
#include "platform/sdl/SceneDrawing.h"

namespace platform::sdl {

namespace {

// The fonts tried after a label's own, in order: broad Latin/Greek/Cyrillic cover first.
std::vector<std::string> DefaultFallbacks() { return {"Fonts/DejaVuSans", "Fonts/NotoSans-Regular"}; }

}  // namespace

// Gathers in one pass what Visit and LastCover need from a node, so both judge it alike. The first
// live image and the first live label win and later ones are ignored, while each canvas group
// multiplies the alpha: 0.8 through two groups of 0.5 gives 0.2.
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

// Rasters are looked up by their size in pixels, so a changed viewport empties the caches. The
// early return lets a caller set the same viewport again without losing them.
void SceneRenderer::SetViewport(const CanvasViewport& viewport) {
    if (viewport == viewport_) return;
    viewport_ = viewport;
    ++viewportsSet_;
    atlas_.Clear();
    text_.Clear();
    labels_.Clear();
}

// Works in two passes over the same tree: LastCover searches from the end of the drawing order for
// a picture that hides what comes before it, then Visit draws in order and skips the hidden part.
// The canvas colour is filled only if no cover was found.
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
        // frame_ has already moved on, so at 600 the entries seen in 599 or 598 stay and older
        // ones go. Nothing is lost, as IsSteady restarts the count after a single missed frame
        // anyway.
        std::erase_if(steady_, [this](const auto& item) { return item.second.seen + 2 < frame_; });
    }
}

// The early returns must match those in LastCover. If LastCover could pick a node that Visit
// skips, cover_ would stay set and the rest of the scene would not be drawn.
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
    // A covered node draws nothing itself, but its children are still walked because the cover may
    // be one of them.
    const bool covered = cover_ != nullptr;
    if (!inLayer_ && DrawsAsLayer(node, m)) {
        // A cover is never inside a layer, so a layer before it is hidden as a whole.
        if (!covered) DrawLayer(node, parent, m, alpha, image, label, clip);
        return;
    }
    if (image != nullptr && !covered) DrawImage(*image, node, m, alpha);
    if (label != nullptr && !covered) DrawLabel(*label, node, m, alpha);

    // The node's own image and label are drawn above, before the clip narrows, so a mask affects
    // just the children. A turned mask clips to its bounding box, as the clip is an upright
    // rectangle.
    SDL_Rect childClip = clip;
    const bool clips = masks || (clipsChildren && clipsChildren(node));
    if (clips) {
        const auto [lo, hi] = m.BoundsOf(node.rect());
        const SDL_Rect own{static_cast<int>(std::floor(lo.x)), static_cast<int>(std::floor(lo.y)),
                           static_cast<int>(std::ceil(hi.x - lo.x)),
                           static_cast<int>(std::ceil(hi.y - lo.y))};
        childClip = Intersect(clip, own);
        SetClip(childClip);
    }
    for (const engine::Node* child : node.children()) Visit(*child, m, alpha, childClip);
    // Siblings drawn next must not inherit this node's clip.
    if (clips) SetClip(clip);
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
        // Children are drawn over their parent's picture, so they are searched before it, the last
        // child first.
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
    // The alpha is compared as a byte, so 0.999 still counts as full. An upright picture has a
    // positive m.a and a negative m.d here, and mirrored ones are turned away.
    if (ToByte(image.color.a * alpha) != 255 || m.a <= 0.0F || m.d >= 0.0F) return false;
    const engine::Rect r = node.rect();
    const float pw = AxisLength(m, {r.width, 0.0F});
    const float ph = AxisLength(m, {0.0F, r.height});
    const SpriteAtlas::Region* region =
        atlas_.Find(image.sprite, static_cast<int>(std::lround(pw)), static_cast<int>(std::lround(ph)));
    if (region == nullptr || !region->IsOpaque()) return false;
    float w = pw;
    float h = ph;
    // A raster within two pixels on both sides is taken at its own size. A picture 1279.2 wide
    // with a raster of 1280, centred at 640, then spans 0 to 1280 and covers an area of that
    // width, which 1279.2 would miss.
    if (std::abs(w - static_cast<float>(region->rect.w)) <= 2.0F &&
        std::abs(h - static_cast<float>(region->rect.h)) <= 2.0F) {
        w = static_cast<float>(region->rect.w);
        h = static_cast<float>(region->rect.h);
    }
    const engine::Vec2 centre = m.Apply(r.center());
    const float x = std::round(centre.x - w * 0.5F);
    const float y = std::round(centre.y - h * 0.5F);
    // A wrong yes would leave holes in the frame, while a wrong no costs just some hidden drawing.
    return x <= static_cast<float>(area.x) && y <= static_cast<float>(area.y) &&
           x + w >= static_cast<float>(area.x + area.w) && y + h >= static_cast<float>(area.y + area.h);
}

// Counts the frames in a row in which the node asked with the same colour: frames 10, 11 and 12
// give 0, 1 and 2 when 10 is the first. A changed colour or a skipped frame starts again from 0.
// So does a second call for the same node within one frame, since seen then equals frame_.
bool SceneRenderer::IsSteady(const engine::Node& node, SDL_Color color) {
    Steady& entry = steady_[node.id()];
    const bool same = entry.seen + 1 == frame_ && entry.color.r == color.r && entry.color.g == color.g &&
                      entry.color.b == color.b && entry.color.a == color.a;
    entry.frames = same ? entry.frames + 1 : 0;
    entry.color = color;
    entry.seen = frame_;
    return entry.frames >= kSteadyFrames;
}

}  // namespace platform::sdl
