#pragma once

// The concrete tweens behind TweenManager's creators. Internal to the engine.

#include <functional>
#include <vector>

#include "engine/Tween.h"

namespace engine {

class CanvasGroup;
class Image;
class Label;
class Node;

namespace tweens {

// Animates one value of a node or of a component on it, read when the tween begins.
template <class Value>
class PropertyTween final : public Tween {
public:
    using Getter = Value (*)(const void* target);
    using Setter = void (*)(void* target, Value value);

    PropertyTween(void* target, NodeHandle node, float duration, Value to, Getter get, Setter set,
                  bool relative, bool componentTarget = false)
        : Tween(duration, target, node),
          obj_(target),
          to_(to),
          get_(get),
          set_(set),
          relative_(relative),
          componentTarget_(componentTarget) {}

    // A component target must still be on its node (it may be removed while the node
    // lives, also while this tween sits inside a sequence).
    [[nodiscard]] bool TargetAlive() const override;

protected:
    void Begin() override {
        from_ = get_(obj_);
        if constexpr (requires(Value a, Value b) { a + b; }) {
            if (relative_) {
                to_ = from_ + to_;
            }
        }
    }
    void Apply(float p, float /*linear*/) override {
        if (TargetAlive()) {
            set_(obj_, Lerp(from_, to_, p));
        }
    }

private:
    void* obj_;
    Value from_{};
    Value to_;
    Getter get_;
    Setter set_;
    bool relative_;
    bool componentTarget_;
};

// True when `component` is a live component of the node behind `node`.
[[nodiscard]] bool ComponentAlive(NodeHandle node, const void* component);

template <class Value>
bool PropertyTween<Value>::TargetAlive() const {
    return componentTarget_ ? ComponentAlive(nodeHandle(), obj_) : Tween::TargetAlive();
}

// Moves a node's localPosition through straight segments.
class PathTween final : public Tween {
public:
    PathTween(Node& node, std::vector<Vec3> points, float duration, PathTiming timing);

protected:
    void Begin() override;
    void Apply(float p, float linear) override;

private:
    std::vector<Vec3> points_;
    std::vector<float> cumulative_;  // path length up to each point
    PathTiming timing_;
};

// Waits; ends early (silently) when its owner node is destroyed.
class DelayTween final : public Tween {
public:
    DelayTween(float duration, NodeHandle owner) : Tween(duration, nullptr, owner) {}

protected:
    void Apply(float /*p*/, float /*linear*/) override {}
};

// Calls a function with a value between two numbers.
class FloatTween final : public Tween {
public:
    FloatTween(Node& owner, float from, float to, float duration, std::function<void(float)> apply);

protected:
    void Apply(float p, float linear) override;

private:
    float from_;
    float to_;
    std::function<void(float)> apply_;
};

}  // namespace tweens
}  // namespace engine
