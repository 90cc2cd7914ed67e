#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Tween.h"

namespace engine {

// A timeline of tweens, intervals and callbacks. Append places an item after everything
// so far; Join runs it together with the last appended item; callbacks run when the
// timeline passes their time. Tweens put into a sequence stop playing on their own and
// belong to the sequence. The sequence's own easing is not applied (Linear); its delay,
// loops (Restart or Yoyo) and OnComplete work as on any tween. A nested tween whose
// node is destroyed is skipped; the sequence goes on.
class Sequence final : public Tween {
public:
    // Takes `tween` out of the manager's playing list and places it after the last item.
    Sequence& Append(Tween& tween);
    // Places `tween` at the start time of the last appended item.
    Sequence& Join(Tween& tween);
    // Places `tween` at `time` seconds from the sequence start.
    Sequence& Insert(float time, Tween& tween);
    // A pause of `seconds` after the last item.
    Sequence& AppendInterval(float seconds);
    // Runs `callback` when the timeline reaches the current end.
    Sequence& AppendCallback(std::function<void()> callback);
    // Runs `callback` at `time` seconds from the start.
    Sequence& InsertCallback(float time, std::function<void()> callback);

    void Rewind() override;
    [[nodiscard]] bool TargetAlive() const override { return true; }
    [[nodiscard]] std::size_t itemCount() const { return items_.size(); }

private:
    friend class TweenManager;
    explicit Sequence(TweenManager& manager);
    void Apply(float p, float linear) override;
    void Place(float start, Tween& tween);
    void Recompute();
    void Advance(double target);
    void RewindItems();

    struct Item {
        float start = 0.0F;
        float length = 0.0F;  // delay + loops of the tween; 0 for callbacks
        std::unique_ptr<Tween> tween;
        std::function<void()> callback;
        bool fired = false;
    };
    TweenManager* manager_;
    std::vector<Item> items_;
    float lastAppendStart_ = 0.0F;
    float end_ = 0.0F;
    double position_ = 0.0;  // timeline position last shown
    std::int64_t shownLoop_ = 0;
};

}  // namespace engine
