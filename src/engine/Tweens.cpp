/*
 * Implements the path and number tweens, and the liveness test that property tweens with a
 * component target rely on. A path tween measures its route once in Begin; Apply then turns
 * progress into a segment and a fraction within it. Nodes are reached through weak handles on each
 * step, so a node that has gone away makes the step do nothing.
 */
#include <algorithm>

#include "engine/Node.h"
#include "engine/TweenTypes.h"

namespace engine::tweens {

// Only compares addresses until a match is found, so `component` may point at something already
// removed; the destroyed flag is read through the node's own list.
bool ComponentAlive(NodeHandle handle, const void* component) {
    Node* node = handle.Get();
    if (node == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < node->componentCount(); ++i) {
        if (node->component(i) == component) {
            return !node->component(i)->destroyed();
        }
    }
    return false;
}

PathTween::PathTween(Node& node, std::vector<Vec3> points, float duration, PathTiming timing)
    : Tween(duration, &node, node.handle()), points_(std::move(points)), timing_(timing) {}

void PathTween::Begin() {
    Node* node = nodeHandle().Get();
    if (node == nullptr) {
        return;
    }
    // The position at begin time becomes point 0, so n given points make n segments.
    std::vector<Vec3> path;
    path.reserve(points_.size() + 1);
    path.push_back(node->localPosition());
    for (const Vec3& p : points_) {
        path.push_back(p);
    }
    points_ = std::move(path);
    cumulative_.assign(points_.size(), 0.0F);
    for (std::size_t i = 1; i < points_.size(); ++i) {
        cumulative_[i] = cumulative_[i - 1] + (points_[i] - points_[i - 1]).Length();
    }
}

void PathTween::Apply(float p, float /*linear*/) {
    Node* node = nodeHandle().Get();
    if (node == nullptr || points_.empty()) {
        return;
    }
    const std::size_t segments = points_.size() - 1;
    // Easing that overshoots is cut off here: the node never leaves the path.
    p = std::clamp(p, 0.0F, 1.0F);
    if (segments == 0 || p >= 1.0F) {
        node->SetLocalPosition(points_.back());
        return;
    }
    std::size_t seg = 0;
    float local = 0.0F;
    const float total = cumulative_.back();
    // With points at 0, 3 and 4 on one axis, p = 0.5 gives distance 2, two thirds into segment 0.
    // Equal time per segment gives scaled = 1.0 instead, the start of segment 1. A path of zero
    // length takes the second branch, which avoids dividing by the total.
    if (timing_ == PathTiming::ConstantSpeed && total > 0.0F) {
        const float distance = p * total;
        while (seg + 1 < segments && cumulative_[seg + 1] < distance) {
            ++seg;
        }
        const float length = cumulative_[seg + 1] - cumulative_[seg];
        local = length > 0.0F ? (distance - cumulative_[seg]) / length : 1.0F;
    } else {
        const float scaled = p * static_cast<float>(segments);
        seg = std::min(static_cast<std::size_t>(scaled), segments - 1);
        local = scaled - static_cast<float>(seg);
    }
    node->SetLocalPosition(Lerp(points_[seg], points_[seg + 1], std::clamp(local, 0.0F, 1.0F)));
}

FloatTween::FloatTween(Node& owner, float from, float to, float duration, std::function<void(float)> apply)
    : Tween(duration, &owner, owner.handle()), from_(from), to_(to), apply_(std::move(apply)) {}

void FloatTween::Apply(float p, float /*linear*/) {
    // Calling an empty std::function would throw, hence the first test.
    if (apply_ && TargetAlive()) {
        apply_(Lerp(from_, to_, p));
    }
}

}  // namespace engine::tweens
