/*
 * Collects the pictures that nodes will draw, without repeats, and later asks a preparer for each
 * one. AddImage, AddShown and Append all end in Add, which merges by sprite, canvas size and
 * aspect flag and keeps the differing tints in one entry. PrepareAll then walks the entries in the
 * order they were first added, with one request per tint.
 */
#include "engine/PicturePlan.h"

#include <algorithm>

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/PicturePreparer.h"

namespace engine {

// Measures the two edges after the world matrix, so rotation does not change the result: a 100 by
// 50 rectangle at scale 2 gives 200 by 100 at any angle.
Vec2 PicturePlan::CanvasSize(const Node& node) {
    const Matrix2D m = node.WorldMatrix();
    const Rect r = node.rect();
    return {m.ApplyVector({r.width, 0.0F}).Length(), m.ApplyVector({0.0F, r.height}).Length()};
}

void PicturePlan::AddImage(const Node& node, std::string_view sprite, std::optional<Color> tint) {
    const auto* image = node.GetComponent<Image>();
    if (image == nullptr) return;
    const std::string_view drawn = sprite.empty() ? std::string_view(image->sprite) : sprite;
    // A given tint replaces the Image's colour whole, alpha included, so it alone decides whether
    // the picture counts as clear.
    const Color colour = tint.value_or(image->color);
    if (drawn.empty() || colour.a <= 0.0F) return;  // a clear picture is not drawn
    Add(drawn, CanvasSize(node), image->preserveAspect, colour);
}

void PicturePlan::AddShown(const Node& node) {
    // Ends the walk here, so children whose own flag is on are left out too.
    if (!node.activeSelf()) return;
    AddImage(node);
    for (const Node* child : node.children()) AddShown(*child);
}

void PicturePlan::Append(const PicturePlan& other) {
    for (const Picture& p : other.pictures_) {
        for (const Color& tint : p.tints) Add(p.sprite, p.canvasSize, p.preserveAspect, tint);
    }
}

void PicturePlan::Add(std::string_view sprite, Vec2 canvasSize, bool preserveAspect, Color tint) {
    auto same = std::find_if(pictures_.begin(), pictures_.end(), [&](const Picture& p) {
        return p.sprite == sprite && p.canvasSize == canvasSize && p.preserveAspect == preserveAspect;
    });
    if (same == pictures_.end()) {
        pictures_.push_back(Picture{std::string(sprite), canvasSize, preserveAspect, {tint}});
        return;
    }
    if (std::find(same->tints.begin(), same->tints.end(), tint) == same->tints.end())
        same->tints.push_back(tint);
}

void PicturePlan::Prepare(PicturePreparer& preparer, const Picture& picture) {
    for (const Color& tint : picture.tints)
        preparer.Prepare(picture.sprite, picture.canvasSize, picture.preserveAspect, tint);
}

void PicturePlan::PrepareAll(PicturePreparer& preparer) const {
    for (const Picture& p : pictures_) Prepare(preparer, p);
}

}  // namespace engine
