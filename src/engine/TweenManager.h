#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Sequence.h"
#include "engine/Tween.h"

namespace engine {

class CanvasGroup;
class FrameLoop;
class RoutineScheduler;
class Image;
class Label;
class Node;

// Creates and plays tweens (world.tweens()). Every creator starts the tween at once
// (first step in the next frame's tween phase) and returns it for configuration; its
// easing is OutQuad unless set. Targets are held by weak handle: a destroyed node ends
// its tweens silently. Tweens step in creation order, after routines and delayed calls.
class TweenManager {
public:
    TweenManager(const FrameLoop& loop, RoutineScheduler& scheduler);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // localPosition to `target`.
    Tween& MoveTo(Node& node, Vec3 target, float duration);
    // localPosition through `points` (in the parent's coordinates) in straight segments,
    // starting from where the node is when the tween begins. Easing applies to the whole
    // path; `timing` spreads the time over segments.
    Tween& MovePath(Node& node, std::vector<Vec3> points, float duration,
                    PathTiming timing = PathTiming::ConstantSpeed);
    // localRotationZ to `degrees` (plain interpolation of the number, no wrapping).
    Tween& RotateTo(Node& node, float degrees, float duration);
    // localRotationZ by `degrees` relative to the value when the tween begins.
    Tween& RotateBy(Node& node, float degrees, float duration);
    Tween& ScaleTo(Node& node, Vec3 target, float duration);
    Tween& AnchorPosTo(Node& node, Vec2 target, float duration);
    Tween& FadeTo(CanvasGroup& group, float alpha, float duration);
    Tween& FadeTo(Image& image, float alpha, float duration);
    Tween& FadeTo(Label& label, float alpha, float duration);
    Tween& ColorTo(Image& image, Color target, float duration);
    Tween& FillTo(Image& image, float amount, float duration);
    // Does nothing for `duration` (use OnComplete); the owner node, when given, ends it.
    Tween& Delay(float duration, Node* owner = nullptr);
    // Calls `apply(value)` with a value going from `from` to `to`; ends with `owner`.
    Tween& Float(Node& owner, float from, float to, float duration, std::function<void(float)> apply);
    // An empty sequence, playing; fill it right away.
    Sequence& CreateSequence();

    // Stops every playing tween whose target is `target` (a node or a component); with
    // `complete` they jump to their end first. Returns how many were stopped.
    int KillTweens(const void* target, bool complete = false);
    // Stops every tween on `node`, on its components and (optionally) its descendants.
    int KillTweensOf(Node& node, bool includeChildren = false);
    void KillAll();
    [[nodiscard]] bool IsActive(TweenHandle handle) const;
    void Kill(TweenHandle handle, bool complete = false);
    [[nodiscard]] std::size_t playingCount() const;

    // Advances every tween (the world calls it once per frame).
    void Update(float gameDt, float realDt);

    // Internal: takes a playing tween out of the list (sequences adopt it).
    std::unique_ptr<Tween> Adopt(Tween& tween);

private:
    friend class Tween;
    Tween& Play(std::unique_ptr<Tween> tween);
    void Compact();

    const FrameLoop& loop_;
    RoutineScheduler& scheduler_;
    std::vector<std::unique_ptr<Tween>> playing_;
    std::uint64_t nextId_ = 1;
    int updating_ = 0;
    bool needsCompact_ = false;
};

}  // namespace engine
