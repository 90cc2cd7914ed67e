/*
 * Keeps the links of the scene tree and derives layout and transforms from them. Sizes, matrices
 * and world poses are not cached: each query walks the parent chain, so a setter only stores local
 * values and descendants follow. The active-in-hierarchy flag is stored instead, so changes to it
 * go through the world's PropagateActive. A linked node sits in one list, its parent's children_
 * or the world's roots_, and parent_ tells which.
 */
#include "engine/Node.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/World.h"

namespace engine {

Node::Node(World& world, NodeId id, std::string name) : world_(&world), id_(id), name_(std::move(name)) {}

Node::~Node() = default;

NodeHandle::NodeHandle(const Node* node) : id_(node != nullptr ? node->id() : kNoNode) {}

Node* NodeHandle::Get() const {
    if (id_ == kNoNode) {
        return nullptr;
    }
    World* world = World::Current();
    return world != nullptr ? world->FindNode(id_) : nullptr;
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    // A root counts as having an active parent. Under an inactive parent, switching on passes
    // false, so the node stays inactive in the hierarchy.
    const bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
    world_->PropagateActive(*this, parentActive && active);
}

void Node::SetParent(Node* parent, bool keepWorld) {
    if (parent == parent_) {
        return;
    }
    // A cycle would keep every walk up parent_ from ending.
    if (parent == this || (parent != nullptr && parent->IsChildOf(this))) {
        LogError("Node::SetParent: '{}' cannot become a child of itself or of its own descendant '{}'",
                 Path(), parent->Path());
        return;
    }
    if (parent != nullptr && &parent->world() != world_) {
        LogError("Node::SetParent: '{}' and '{}' belong to different worlds", Path(), parent->Path());
        return;
    }
    // The world pose must be read before detaching, because these calls follow the old parent
    // chain.
    Vec3 worldPos;
    float worldRot = 0.0F;
    Vec2 lossy{1.0F, 1.0F};
    if (keepWorld) {
        worldPos = WorldPosition();
        worldRot = WorldRotationZ();
        for (const Node* n = this; n != nullptr; n = n->parent_) {
            lossy = lossy.Scaled(n->scale_.xy());
        }
    }
    // Must run before parent_ is overwritten, since parent_ selects the list to remove the node
    // from.
    DetachFromParent();
    parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(this);
    } else {
        world_->roots_.push_back(this);
    }
    if (keepWorld) {
        Vec2 parentLossy{1.0F, 1.0F};
        float parentRot = 0.0F;
        for (const Node* n = parent_; n != nullptr; n = n->parent_) {
            parentLossy = parentLossy.Scaled(n->scale_.xy());
            parentRot += n->rotationZ_;
        }
        // Solves for the local values under the new parent: world rotation 90 under a parent at 30
        // gives 60, and scale 2 under 4 gives 0.5. A parent scale of zero cannot be divided out,
        // so that axis keeps its local scale.
        rotationZ_ = worldRot - parentRot;
        scale_.x = parentLossy.x != 0.0F ? lossy.x / parentLossy.x : scale_.x;
        scale_.y = parentLossy.y != 0.0F ? lossy.y / parentLossy.y : scale_.y;
        SetWorldPosition(worldPos);
    }
    const bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
    const bool nowActive = parentActive && activeSelf_;
    // Moving between two active parents changes nothing here, so no propagation runs.
    if (nowActive != activeInHierarchy_) {
        world_->PropagateActive(*this, nowActive);
    }
}

// Leaves the node in no list and with no parent; a caller that keeps it must link it again.
void Node::DetachFromParent() {
    auto& siblings = parent_ != nullptr ? parent_->children_ : world_->roots_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) {
        siblings.erase(it);
    }
    parent_ = nullptr;
}

int Node::siblingIndex() const {
    const auto& siblings = parent_ != nullptr ? parent_->children_ : world_->roots_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

void Node::SetSiblingIndex(int index) {
    auto& siblings = parent_ != nullptr ? parent_->children_ : world_->roots_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end()) {
        return;
    }
    // The index counts positions without this node, so it is removed first. In [A, B, C], moving A
    // to 1 gives [B, A, C]; moving it to 10 clamps to 2, the end.
    siblings.erase(it);
    const int clamped = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + clamped, this);
}

// The huge index relies on the clamp to land at the end.
void Node::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Node::SetAsFirstSibling() { SetSiblingIndex(0); }

Node* Node::CreateChild(std::string name) { return world_->CreateNode(std::move(name), this); }

Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty() && current != nullptr) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        // Empty parts and "." stay on the same node, so "/a//b/" finds the same node as "a/b".
        if (part.empty() || part == ".") {
            continue;
        }
        const Node* next = nullptr;
        for (const Node* child : current->children_) {
            if (child->name_ == part) {
                // The first match is final, with no backtracking: if only the second of two
                // children named "a" has a "b", "a/b" finds nothing.
                next = child;
                break;
            }
        }
        current = next;
    }
    return const_cast<Node*>(current);
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = parent_; n != nullptr; n = n->parent_) {
        if (n == ancestor) {
            return true;
        }
    }
    return false;
}

std::string Node::Path() const {
    std::string path = name_;
    for (const Node* n = parent_; n != nullptr; n = n->parent_) {
        path = n->name_ + "/" + path;
    }
    return path;
}

// With equal anchors the parent term vanishes and the size is sizeDelta. Stretched anchors (0,0)
// to (1,1) in a 200x100 parent with sizeDelta (-20,-10) give 180x90.
Vec2 Node::size() const {
    const Vec2 parentSize = parent_ != nullptr ? parent_->size() : Vec2{};
    return parentSize.Scaled(anchorMax_ - anchorMin_) + sizeDelta_;
}

Rect Node::rect() const {
    const Vec2 s = size();
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Rect Node::RectInParent() const {
    Rect r = rect();
    const Vec3 p = localPosition();
    r.x += p.x;
    r.y += p.y;
    return r;
}

Vec2 Node::AnchorReference() const {
    if (parent_ == nullptr) {
        return {};
    }
    const Vec2 parentSize = parent_->size();
    // The parent's lower-left corner relative to its pivot. For a 200x100 parent with a centred
    // pivot it is (-100,-50), so a point anchor at (1,1) gives (100,50).
    const Vec2 parentMin = -(parent_->pivot_.Scaled(parentSize));
    const Vec2 anchor = anchorMin_ + (anchorMax_ - anchorMin_).Scaled(pivot_);
    return parentMin + anchor.Scaled(parentSize);
}

Vec3 Node::localPosition() const {
    const Vec2 xy = anchoredPosition_ + AnchorReference();
    return {xy.x, xy.y, z_};
}

// Stores the offset from the current reference point, so set anchors, pivot and parent first:
// changing them later can move localPosition.
void Node::SetLocalPosition(Vec3 position) {
    anchoredPosition_ = position.xy() - AnchorReference();
    z_ = position.z;
}

Matrix2D Node::LocalMatrix() const { return Matrix2D::Trs(localPosition().xy(), rotationZ_, scale_.xy()); }

Matrix2D Node::WorldMatrix() const {
    Matrix2D m = LocalMatrix();
    for (const Node* n = parent_; n != nullptr; n = n->parent_) {
        // Ancestors multiply from the left, so a point passes through this node's matrix first and
        // the root's last.
        m = n->LocalMatrix() * m;
    }
    return m;
}

Vec3 Node::WorldPosition() const {
    const Vec2 t = WorldMatrix().Translation();
    // z is this node's own value; it is not accumulated over ancestors.
    return {t.x, t.y, z_};
}

void Node::SetWorldPosition(Vec3 position) {
    // Goes through the parent's inverse, since localPosition is in the parent's coordinates. When
    // that matrix is singular the inverse is the identity, and the world position is used as the
    // local one.
    const Vec2 local =
        parent_ != nullptr ? parent_->WorldMatrix().Inverse().Apply(position.xy()) : position.xy();
    SetLocalPosition({local.x, local.y, z_});
}

// The sum is not wrapped: 270 under 180 gives 450.
float Node::WorldRotationZ() const {
    float r = 0.0F;
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        r += n->rotationZ_;
    }
    return r;
}

void Node::SetWorldRotationZ(float degrees) {
    const float parentRot = parent_ != nullptr ? parent_->WorldRotationZ() : 0.0F;
    rotationZ_ = degrees - parentRot;
}

void Node::Attach(std::unique_ptr<Component> component, bool runLifecycle) {
    Component* c = component.get();
    // The back pointer must be set before the lifecycle runs, so callbacks can reach their node.
    c->node_ = this;
    components_.push_back(std::move(component));
    if (runLifecycle) {
        world_->AwakeAndEnable(*c);
    }
}

bool Node::RemoveComponent(Component* component) {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [component](const auto& c) { return c.get() == component; });
    // The component is dereferenced only after it was found in the list, so a stale pointer is
    // merely compared.
    if (component == nullptr || it == components_.end() || component->destroyed_) {
        return false;
    }
    world_->ComponentDying(*component, false);
    // The component may have removed others during OnDestroy: find it again.
    it = std::find_if(components_.begin(), components_.end(),
                      [component](const auto& c) { return c.get() == component; });
    if (it != components_.end()) {
        // Ownership passes to the world instead of ending here, because the call may come from the
        // component's own method.
        std::unique_ptr<Component> owned = std::move(*it);
        components_.erase(it);
        world_->Bury(std::move(owned));
    }
    return true;
}

void Node::Destroy() {
    if (destroyPending_ || destroyed_) {
        return;
    }
    world_->QueueDestroy(*this);
}

void Node::DestroyImmediate() {
    // Only destroyed_ is checked, so a node already queued by Destroy() can still be destroyed at
    // once.
    if (destroyed_) {
        return;
    }
    world_->DestroyNow(*this);
}

}  // namespace engine
