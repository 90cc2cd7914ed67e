/*
 * Creates, owns and advances the tweens of a world. The factory methods build a typed tween and
 * pass it to Play, which gives it an id and appends it to playing_; Update then steps each one
 * once per frame until it finishes. Ending a tween, by itself or by a kill, only marks it, and
 * Compact removes marked entries later. While updating_ is above zero nothing is taken out of
 * playing_, so indices and tween pointers in the running loop hold even when callbacks start or
 * kill tweens.
 */
#include "engine/TweenManager.h"

#include <algorithm>
#include <unordered_set>

#include "engine/CanvasGroup.h"
#include "engine/FrameLoop.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/RoutineScheduler.h"
#include "engine/TweenTypes.h"

namespace engine {

namespace {
using tweens::PropertyTween;

// These accessors let one PropertyTween template serve many properties through an untyped target.
// Each casts straight back from void*, so a factory must pass a pointer of exactly the type its
// pair expects: a Node* for position, an Image* for fill.
Vec3 GetPosition(const void* t) { return static_cast<const Node*>(t)->localPosition(); }
void SetPosition(void* t, Vec3 v) { static_cast<Node*>(t)->SetLocalPosition(v); }
float GetRotation(const void* t) { return static_cast<const Node*>(t)->localRotationZ(); }
void SetRotation(void* t, float v) { static_cast<Node*>(t)->SetLocalRotationZ(v); }
Vec3 GetScale(const void* t) { return static_cast<const Node*>(t)->localScale(); }
void SetScale(void* t, Vec3 v) { static_cast<Node*>(t)->SetLocalScale(v); }
Vec2 GetAnchored(const void* t) { return static_cast<const Node*>(t)->anchoredPosition(); }
void SetAnchored(void* t, Vec2 v) { static_cast<Node*>(t)->SetAnchoredPosition(v); }
float GetGroupAlpha(const void* t) { return static_cast<const CanvasGroup*>(t)->alpha; }
void SetGroupAlpha(void* t, float v) { static_cast<CanvasGroup*>(t)->alpha = v; }
float GetImageAlpha(const void* t) { return static_cast<const Image*>(t)->color.a; }
void SetImageAlpha(void* t, float v) { static_cast<Image*>(t)->color.a = v; }
float GetLabelAlpha(const void* t) { return static_cast<const Label*>(t)->color.a; }
void SetLabelAlpha(void* t, float v) { static_cast<Label*>(t)->color.a = v; }
Color GetImageColor(const void* t) { return static_cast<const Image*>(t)->color; }
void SetImageColor(void* t, Color v) { static_cast<Image*>(t)->color = v; }
float GetFill(const void* t) { return static_cast<const Image*>(t)->fillAmount; }
void SetFill(void* t, float v) { static_cast<Image*>(t)->fillAmount = v; }

// Colours interpolate channel by channel; Lerp(Color) exists, `from + to` does not, so
// relative colour tweens are not offered.
}  // namespace

TweenManager::TweenManager(const FrameLoop& loop, RoutineScheduler& scheduler)
    : loop_(loop), scheduler_(scheduler) {}

TweenManager::~TweenManager() = default;

Tween& TweenManager::Play(std::unique_ptr<Tween> tween) {
    tween->id_ = nextId_++;
    tween->manager_ = this;
    // The birth frame keeps Update from stepping the tween in the frame that created it. The
    // carries record how late, on each clock, the creating code ran, and Update adds that to the
    // first step. Index 0 is the game clock and 1 the real clock, as in Update.
    tween->bornFrame_ = loop_.frameCount();
    tween->bornCarry_[0] = scheduler_.carry(Clock::Game);
    tween->bornCarry_[1] = scheduler_.carry(Clock::Real);
    // The tween lives on the heap, so this reference survives the move and any later growth of
    // playing_.
    Tween& ref = *tween;
    playing_.push_back(std::move(tween));
    return ref;
}

Tween& TweenManager::MoveTo(Node& node, Vec3 target, float duration) {
    return Play(std::make_unique<PropertyTween<Vec3>>(&node, node.handle(), duration, target, GetPosition,
                                                      SetPosition, false));
}

Tween& TweenManager::MovePath(Node& node, std::vector<Vec3> points, float duration, PathTiming timing) {
    return Play(std::make_unique<tweens::PathTween>(node, std::move(points), duration, timing));
}

Tween& TweenManager::RotateTo(Node& node, float degrees, float duration) {
    return Play(std::make_unique<PropertyTween<float>>(&node, node.handle(), duration, degrees, GetRotation,
                                                       SetRotation, false));
}

// The trailing true is the one difference from RotateTo.
Tween& TweenManager::RotateBy(Node& node, float degrees, float duration) {
    return Play(std::make_unique<PropertyTween<float>>(&node, node.handle(), duration, degrees, GetRotation,
                                                       SetRotation, true));
}

Tween& TweenManager::ScaleTo(Node& node, Vec3 target, float duration) {
    return Play(std::make_unique<PropertyTween<Vec3>>(&node, node.handle(), duration, target, GetScale,
                                                      SetScale, false));
}

Tween& TweenManager::AnchorPosTo(Node& node, Vec2 target, float duration) {
    return Play(std::make_unique<PropertyTween<Vec2>>(&node, node.handle(), duration, target, GetAnchored,
                                                      SetAnchored, false));
}

Tween& TweenManager::FadeTo(CanvasGroup& group, float alpha, float duration) {
    return Play(std::make_unique<PropertyTween<float>>(&group, group.node()->handle(), duration, alpha,
                                                       GetGroupAlpha, SetGroupAlpha, false, true));
}

Tween& TweenManager::FadeTo(Image& image, float alpha, float duration) {
    return Play(std::make_unique<PropertyTween<float>>(&image, image.node()->handle(), duration, alpha,
                                                       GetImageAlpha, SetImageAlpha, false, true));
}

Tween& TweenManager::FadeTo(Label& label, float alpha, float duration) {
    return Play(std::make_unique<PropertyTween<float>>(&label, label.node()->handle(), duration, alpha,
                                                       GetLabelAlpha, SetLabelAlpha, false, true));
}

// Writes the whole colour, alpha included. If a FadeTo runs on the same image with the same clock,
// both set alpha each frame, and the one later in playing_ has the last word.
Tween& TweenManager::ColorTo(Image& image, Color target, float duration) {
    return Play(std::make_unique<PropertyTween<Color>>(&image, image.node()->handle(), duration, target,
                                                       GetImageColor, SetImageColor, false, true));
}

Tween& TweenManager::FillTo(Image& image, float amount, float duration) {
    return Play(std::make_unique<PropertyTween<float>>(&image, image.node()->handle(), duration, amount,
                                                       GetFill, SetFill, false, true));
}

Tween& TweenManager::Delay(float duration, Node* owner) {
    return Play(
        std::make_unique<tweens::DelayTween>(duration, owner != nullptr ? owner->handle() : NodeHandle()));
}

Tween& TweenManager::Float(Node& owner, float from, float to, float duration,
                           std::function<void(float)> apply) {
    return Play(std::make_unique<tweens::FloatTween>(owner, from, to, duration, std::move(apply)));
}

Sequence& TweenManager::CreateSequence() {
    auto sequence = std::unique_ptr<Sequence>(new Sequence(*this));
    // Taken before ownership moves into Play, which returns a plain Tween& and not the Sequence&
    // callers need.
    Sequence& ref = *sequence;
    Play(std::move(sequence));
    return ref;
}

// Hands ownership of a playing tween to the caller, which must then step it, as Update no longer
// sees it. IsActive, Kill and the other searches of playing_ do not find it from then on either.
// Returns nullptr if the tween is finished or not in the list.
std::unique_ptr<Tween> TweenManager::Adopt(Tween& tween) {
    for (auto it = playing_.rbegin(); it != playing_.rend(); ++it) {
        if (it->get() == &tween && !tween.finished_) {
            std::unique_ptr<Tween> owned = std::move(*it);
            owned->adopted_ = true;
            // The moved-from slot stays behind as null until Compact runs, which is why the loops
            // over playing_ test for null.
            needsCompact_ = true;
            if (updating_ == 0) {
                Compact();
            }
            return owned;
        }
    }
    return nullptr;
}

int TweenManager::KillTweens(const void* target, bool complete) {
    // Without this, null would match every tween that has no target.
    if (target == nullptr) {
        return 0;
    }
    int killed = 0;
    // Goes by index and reads the size afresh each time, because Complete can run a callback that
    // appends to playing_.
    for (std::size_t i = 0; i < playing_.size(); ++i) {
        Tween* t = playing_[i].get();
        if (t == nullptr || t->finished_ || t->target_ != target) {
            continue;
        }
        ++killed;
        if (complete) {
            t->Complete();
        }
        // Also needed after Complete: the callback may have rewound the tween, which clears
        // finished_.
        t->finished_ = true;
        t->killed_ = true;
        needsCompact_ = true;
    }
    if (updating_ == 0) {
        Compact();
    }
    return killed;
}

// Gathers the addresses of the node and its components, and of the whole subtree with
// includeChildren, since a tween's target may be either kind. One pass over playing_ then kills
// the matches where they stand: Complete is not called, so no OnComplete runs.
int TweenManager::KillTweensOf(Node& node, bool includeChildren) {
    std::unordered_set<const void*> targets;
    std::vector<const Node*> stack{&node};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        targets.insert(n);
        for (std::size_t i = 0; i < n->componentCount(); ++i) {
            targets.insert(n->component(i));
        }
        if (includeChildren) {
            stack.insert(stack.end(), n->children().begin(), n->children().end());
        }
    }
    int killed = 0;
    for (auto& t : playing_) {
        if (t && !t->finished_ && targets.count(t->target_) != 0) {
            t->finished_ = true;
            t->killed_ = true;
            needsCompact_ = true;
            ++killed;
        }
    }
    if (updating_ == 0) {
        Compact();
    }
    return killed;
}

void TweenManager::KillAll() {
    // Marking comes first so that an Update in progress skips the remaining tweens; its closing
    // Compact then drops them.
    for (auto& t : playing_) {
        if (t) {
            t->finished_ = true;
            t->killed_ = true;
        }
    }
    needsCompact_ = true;
    if (updating_ == 0) {
        // Swapped into a local so that playing_ is already empty and the flag cleared when the
        // tweens, and whatever their callbacks captured, are destroyed at the end of this block.
        std::vector<std::unique_ptr<Tween>> dropped;
        dropped.swap(playing_);
        needsCompact_ = false;
    }
}

// A finished tween can stay in playing_ until the next Compact, so being in the list is not enough
// to count as active.
bool TweenManager::IsActive(TweenHandle handle) const {
    return std::any_of(playing_.begin(), playing_.end(),
                       [&](const auto& t) { return t && t->id_ == handle.id && !t->finished_; });
}

// The handle of a tween that has finished or been adopted matches nothing, and the call changes no
// tween.
void TweenManager::Kill(TweenHandle handle, bool complete) {
    for (auto& t : playing_) {
        if (t && t->id_ == handle.id && !t->finished_) {
            if (complete) {
                t->Complete();
            }
            t->finished_ = true;
            t->killed_ = true;
            needsCompact_ = true;
        }
    }
    if (updating_ == 0) {
        Compact();
    }
}

std::size_t TweenManager::playingCount() const {
    return static_cast<std::size_t>(
        std::count_if(playing_.begin(), playing_.end(), [](const auto& t) { return t && !t->finished_; }));
}

void TweenManager::Update(float gameDt, float realDt) {
    const std::int64_t frame = loop_.frameCount();
    ++updating_;
    // Fixed up front, so tweens appended by callbacks during the loop are left for a later frame.
    // The list cannot shrink below this count meanwhile, because removal waits for updating_ to
    // return to zero.
    const std::size_t count = playing_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Tween* t = playing_[i].get();
        if (t == nullptr || t->finished_ || t->bornFrame_ >= frame) {
            continue;
        }
        // Checked before stepping, so a tween whose target is gone neither writes to it nor runs
        // OnComplete.
        if (!t->TargetAlive()) {
            t->finished_ = true;
            t->killed_ = true;
            needsCompact_ = true;
            continue;
        }
        const std::size_t clock = t->clock_ == Clock::Game ? 0 : 1;
        float dt = clock == 0 ? gameDt : realDt;
        // True for the first step only, as any time added makes elapsed_ non-zero, even inside the
        // delay. A tween born with a carry of 0.004 and stepped by 0.016 starts at 0.020, as if it
        // had begun at the exact moment its predecessor ended.
        if (!t->begun_ && t->elapsed_ == 0.0) {
            dt += static_cast<float>(t->bornCarry_[clock]);
        }
        t->Step(dt);
        if (t->finished_) {
            needsCompact_ = true;
        }
    }
    // Must drop before Compact, which does nothing while an update is running.
    --updating_;
    Compact();
}

void TweenManager::Compact() {
    if (!needsCompact_ || updating_ > 0) {
        return;
    }
    // Cleared before anything is destroyed, so a request made by a destructor is kept for the next
    // call.
    needsCompact_ = false;
    // Destroying a tween runs its captured callbacks' destructors: collect first.
    std::vector<std::unique_ptr<Tween>> done;
    for (auto& t : playing_) {
        if (t && t->finished_) {
            done.push_back(std::move(t));
        }
    }
    // Removes the slots just emptied together with those left by Adopt. `done` is destroyed after
    // this, when the list is whole again, so a destructor that calls back into the manager finds
    // no half-moved entries.
    std::erase(playing_, nullptr);
}

}  // namespace engine
