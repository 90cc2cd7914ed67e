#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/NodeHandle.h"

namespace engine {

class World;

// A scene-tree node: a name, an active flag, children in draw order, a layout rectangle
// with a local transform, and components. Nodes are made by World::CreateNode or
// CreateChild and owned by their world; user code holds raw pointers only for the
// current call and NodeHandle for anything longer.
//
// Layout (the familiar UI-rectangle model, y up, canvas units):
// - The node's rectangle has size `size()` = parentSize * (anchorMax - anchorMin) + sizeDelta
//   and lies around the pivot: rect() = (-pivot * size, size), in local coordinates.
// - localPosition is where the node's pivot sits relative to the parent's pivot, in the
//   parent's local coordinates (before the parent's rotation and scale).
// - anchoredPosition is the pivot's offset from the anchor reference point: the point of
//   the parent rectangle at lerp(anchorMin, anchorMax, pivot). So
//   localPosition.xy = anchoredPosition + anchorReference; the two are one value seen two
//   ways (anchoredPosition is stored, so a parent resize keeps anchored offsets). With
//   the default centred anchors and pivots, or without a parent, they are equal.
// - The local matrix is Translate(localPosition) * Rotate(localRotationZ) * Scale(localScale).
//   World coordinates are the canvas coordinates of the root nodes.
//
// Activity: activeInHierarchy is true when this node and every ancestor are active.
// Components get OnEnable/OnDisable when it changes (see Component.h for the order).
class Node {
public:
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    [[nodiscard]] World& world() const { return *world_; }
    [[nodiscard]] NodeId id() const { return id_; }
    [[nodiscard]] NodeHandle handle() const { return NodeHandle(id_); }
    [[nodiscard]] const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // --- activity ---
    // Switches the node on or off; components below get OnEnable/OnDisable as their
    // active-in-hierarchy state changes (Awake first for components never awoken).
    void SetActive(bool active);
    [[nodiscard]] bool activeSelf() const { return activeSelf_; }
    [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }

    // --- hierarchy (sibling order is draw order: later siblings draw on top) ---
    [[nodiscard]] Node* parent() const { return parent_; }
    [[nodiscard]] const std::vector<Node*>& children() const { return children_; }
    [[nodiscard]] std::size_t childCount() const { return children_.size(); }
    // The i-th child, or nullptr when out of range.
    [[nodiscard]] Node* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    // Moves the node under `parent` (nullptr: a root), as its last child. With keepWorld
    // the world position, rotation and scale are kept; otherwise the local values are.
    // Refused (logged) when `parent` is this node or one of its descendants.
    void SetParent(Node* parent, bool keepWorld = false);
    [[nodiscard]] int siblingIndex() const;
    // Moves the node to `index` among its siblings (clamped).
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // A new active child, last in draw order.
    Node* CreateChild(std::string name);
    // The descendant at "child/grandchild" (names, first match per level), or nullptr.
    // "" is this node. Inactive nodes are found too.
    [[nodiscard]] Node* Find(std::string_view path) const;
    // True when `ancestor` is this node's parent, grandparent, ...
    [[nodiscard]] bool IsChildOf(const Node* ancestor) const;
    // "root/child/this", for messages.
    [[nodiscard]] std::string Path() const;

    // --- transform ---
    [[nodiscard]] Vec3 localPosition() const;
    void SetLocalPosition(Vec3 position);
    [[nodiscard]] float localRotationZ() const { return rotationZ_; }
    void SetLocalRotationZ(float degrees) { rotationZ_ = degrees; }
    [[nodiscard]] Vec3 localScale() const { return scale_; }
    void SetLocalScale(Vec3 scale) { scale_ = scale; }

    // --- layout rectangle ---
    [[nodiscard]] Vec2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vec2 v) { anchorMin_ = v; }
    [[nodiscard]] Vec2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vec2 v) { anchorMax_ = v; }
    // Sets both anchors (a point anchor).
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin_ = min;
        anchorMax_ = max;
    }
    [[nodiscard]] Vec2 pivot() const { return pivot_; }
    void SetPivot(Vec2 v) { pivot_ = v; }
    [[nodiscard]] Vec2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vec2 v) { anchoredPosition_ = v; }
    [[nodiscard]] Vec2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 v) { sizeDelta_ = v; }
    // The rectangle's size (see the class comment).
    [[nodiscard]] Vec2 size() const;
    // The rectangle in local coordinates, around the pivot.
    [[nodiscard]] Rect rect() const;
    // The rectangle placed in the parent's local coordinates by localPosition; ignores
    // this node's rotation and scale.
    [[nodiscard]] Rect RectInParent() const;
    // The anchor reference point in the parent's local coordinates (0,0 for a root).
    [[nodiscard]] Vec2 AnchorReference() const;

    [[nodiscard]] Matrix2D LocalMatrix() const;
    // Local to world (canvas) coordinates.
    [[nodiscard]] Matrix2D WorldMatrix() const;
    [[nodiscard]] Vec3 WorldPosition() const;
    // Places the pivot at `position` in world coordinates (z kept as local z).
    void SetWorldPosition(Vec3 position);
    // Sum of the rotations up to the root, in degrees.
    [[nodiscard]] float WorldRotationZ() const;
    void SetWorldRotationZ(float degrees);
    [[nodiscard]] Vec2 TransformPoint(Vec2 local) const { return WorldMatrix().Apply(local); }
    // A world (canvas) point in this node's local coordinates.
    [[nodiscard]] Vec2 InverseTransformPoint(Vec2 world) const {
        return WorldMatrix().Inverse().Apply(world);
    }

    // --- components ---
    // Adds a component built from `args`; Awake runs at once when the node is active in
    // the hierarchy (else on its first activation), then OnEnable; Start comes later.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component subclass");
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned), true);
        return raw;
    }
    // The first component of type T (or derived), or nullptr. Removed ones are skipped.
    template <class T>
    [[nodiscard]] T* GetComponent() const {
        for (const auto& c : components_) {
            if (!c->destroyed_) {
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    // Every component of type T on this node.
    template <class T>
    [[nodiscard]] std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroyed_) {
                out.push_back(t);
            }
        }
        return out;
    }
    // The first T on this node or a descendant (depth first, in draw order); inactive
    // descendants only with includeInactive.
    template <class T>
    [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) {
            return nullptr;
        }
        if (T* t = GetComponent<T>()) {
            return t;
        }
        for (Node* child : children_) {
            if (!includeInactive && !child->activeSelf_) {
                continue;
            }
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    // Every T on this node and its descendants, in draw order.
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeSelf_) {
            return;
        }
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroyed_) {
                out.push_back(t);
            }
        }
        for (Node* child : children_) {
            child->GetComponentsInChildren<T>(out, includeInactive);
        }
    }
    // The first T on this node or an ancestor, or nullptr.
    template <class T>
    [[nodiscard]] T* GetComponentInParent() const {
        for (const Node* n = this; n != nullptr; n = n->parent_) {
            if (T* t = n->GetComponent<T>()) {
                return t;
            }
        }
        return nullptr;
    }
    [[nodiscard]] std::size_t componentCount() const { return components_.size(); }
    [[nodiscard]] Component* component(std::size_t i) const {
        return i < components_.size() ? components_[i].get() : nullptr;
    }
    // Removes a component of this node: OnDisable and OnDestroy run at once, its routines,
    // delayed calls and tweens stop; its memory is released at the end of the frame.
    // Returns false when `component` is not on this node.
    bool RemoveComponent(Component* component);

    // --- destruction ---
    // Destroys this node and its subtree at the end of the frame (see Component.h for
    // the order of callbacks). Repeated calls are harmless.
    void Destroy();
    [[nodiscard]] bool destroyPending() const { return destroyPending_; }
    // Destroys the subtree now. Meant for teardown and tools; inside a frame prefer
    // Destroy(). Memory is kept until the end of the frame when called inside one.
    void DestroyImmediate();

    // Roots marked so stay when World::LoadScene replaces the scene.
    bool survivesSceneSwitch = false;

private:
    friend class World;
    friend class TemplateStore;
    Node(World& world, NodeId id, std::string name);

    void Attach(std::unique_ptr<Component> component, bool runLifecycle);
    void DetachFromParent();

    World* world_;
    NodeId id_;
    std::string name_;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    std::vector<std::unique_ptr<Component>> components_;

    Vec2 anchoredPosition_{};
    float z_ = 0.0F;
    float rotationZ_ = 0.0F;
    Vec3 scale_{1.0F, 1.0F, 1.0F};
    Vec2 anchorMin_{0.5F, 0.5F};
    Vec2 anchorMax_{0.5F, 0.5F};
    Vec2 pivot_{0.5F, 0.5F};
    Vec2 sizeDelta_{100.0F, 100.0F};

    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool destroyed_ = false;
};

template <class T>
T* Component::GetComponent() const {
    return node_->GetComponent<T>();
}

}  // namespace engine
