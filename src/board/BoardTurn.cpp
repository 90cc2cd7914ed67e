// The turns of Board (the intro's and the finish's) and what keeps a turning board
// inside the game area. A board taller than the screen is wide cannot turn at its full
// size without its corners leaving the screen, so while it turns it is drawn smaller,
// exactly as much as its rotated outline needs; upright it has its full size again.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "board/Board.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace {

// Space left between the turning board and the edges of its area, in layout units.
constexpr float kAreaMargin = 8.0F;

// A growing axis-aligned box.
struct Box {
    float minX = 0.0F;
    float minY = 0.0F;
    float maxX = 0.0F;
    float maxY = 0.0F;
    bool empty = true;

    void Add(engine::Vec2 p) {
        if (empty) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            empty = false;
            return;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    void AddRect(const engine::Rect& r, const engine::Matrix2D& m) {
        Add(m.Apply(r.min()));
        Add(m.Apply(r.max()));
        Add(m.Apply({r.x + r.width, r.y}));
        Add(m.Apply({r.x, r.y + r.height}));
    }
};

// True when the node draws its image: an enabled Image on an active node.
bool DrawsImage(const engine::Node& node) {
    const auto* image = node.GetComponent<engine::Image>();
    return image != nullptr && image->enabled();
}

// Adds the rectangles of the images that `node` and its subtree draw; `toBoard` maps the
// coordinates of the node's parent to the board's. Switched-off and invisible subtrees
// (alpha 0, such as a cell that faded out) draw nothing.
void AddDrawn(const engine::Node& node, const engine::Matrix2D& toBoard, Box& box) {
    if (!node.activeSelf() || node.destroyPending()) {
        return;
    }
    if (const auto* group = node.GetComponent<engine::CanvasGroup>(); group != nullptr && group->enabled() &&
                                                                    group->alpha <= 0.0F) {
        return;
    }
    const engine::Matrix2D m = toBoard * node.LocalMatrix();
    if (DrawsImage(node)) {
        box.AddRect(node.rect(), m);
    }
    for (const engine::Node* child : node.children()) {
        AddDrawn(*child, m, box);
    }
}

}  // namespace

void Board::Turn(float from, float to, float seconds) {
    // A turn still running (the intro, on a level cleared at once) would fight this one.
    if (turn_.id != 0) {
        turn_.Kill();
    }
    node()->SetLocalRotationZ(from);
    KeepInsideArea();
    turn_ = world()
                .tweens()
                .Float(*node(), from, to, seconds,
                       [this](float degrees) {
                           node()->SetLocalRotationZ(degrees);
                           KeepInsideArea();
                       })
                .SetEase(engine::Ease::OutExpo)
                .handle();
}

engine::Rect Board::DrawnBounds() const {
    Box box;
    if (DrawsImage(*node())) {
        box.AddRect(node()->rect(), engine::Matrix2D::Identity());
    }
    const engine::Matrix2D boardFromWorld = node()->WorldMatrix().Inverse();
    for (const engine::Node* part : {flatParent, cellParent}) {
        if (part == nullptr || part->parent() == nullptr) {
            continue;
        }
        AddDrawn(*part, boardFromWorld * part->parent()->WorldMatrix(), box);
    }
    if (box.empty) {
        return {};
    }
    return {box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY};
}

void Board::KeepInsideArea() {
    const engine::Node* area = node()->parent();
    const engine::Rect room = area != nullptr ? area->rect() : engine::Rect{};
    if (room.width <= 0.0F || room.height <= 0.0F) {
        return;  // no area to keep to
    }
    const engine::Rect bounds = DrawnBounds();
    // Half extents around the board's origin, then those of the box turned with the board.
    const float hx = std::max(std::abs(bounds.x), std::abs(bounds.x + bounds.width));
    const float hy = std::max(std::abs(bounds.y), std::abs(bounds.y + bounds.height));
    const float radians = node()->localRotationZ() * std::numbers::pi_v<float> / 180.0F;
    const float cosine = std::abs(std::cos(radians));
    const float sine = std::abs(std::sin(radians));
    const float turnedHalfWidth = hx * cosine + hy * sine;
    const float turnedHalfHeight = hx * sine + hy * cosine;
    const float roomHalfWidth = std::max(0.0F, room.width * 0.5F - kAreaMargin);
    const float roomHalfHeight = std::max(0.0F, room.height * 0.5F - kAreaMargin);
    float scale = 1.0F;
    if (turnedHalfWidth > roomHalfWidth) {
        scale = std::min(scale, roomHalfWidth / turnedHalfWidth);
    }
    if (turnedHalfHeight > roomHalfHeight) {
        scale = std::min(scale, roomHalfHeight / turnedHalfHeight);
    }
    node()->SetLocalScale({scale, scale, 1.0F});
}
