/*
 * Plays tweens and callbacks laid out along one line of time. The placing methods store items with
 * absolute start times and stretch the sequence's duration through Recompute; Apply turns the
 * progress it is given into seconds, and Advance brings the items to that position. Items are
 * visited in the order they were added, not by start time.
 */
#include "engine/Sequence.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/TweenManager.h"

namespace engine {

Sequence::Sequence(TweenManager& manager) : Tween(0.0F, nullptr, NodeHandle()), manager_(&manager) {
    easeApplies_ = false;
    SetEase(Ease::Linear);
}

void Sequence::Place(float start, Tween& tween) {
    if (&tween == this) {
        LogError("Sequence: a sequence cannot contain itself");
        return;
    }
    std::unique_ptr<Tween> owned = manager_->Adopt(tween);
    if (!owned) {
        LogError("Sequence: the tween is not playing on its own (already in a sequence or finished)");
        return;
    }
    Item item;
    item.start = std::max(0.0F, start);
    item.length = std::max(0.0F, owned->TotalDuration());
    if (owned->loops() < 0) {
        LogWarning("Sequence: an endlessly looping tween plays one loop inside a sequence");
        owned->SetLoops(1, owned->loopType());
        // Measured again, because the first length was taken while the tween still looped
        // endlessly.
        item.length = std::max(0.0F, owned->TotalDuration());
    }
    item.tween = std::move(owned);
    items_.push_back(std::move(item));
    Recompute();
}

void Sequence::Recompute() {
    float end = 0.0F;
    for (const Item& item : items_) {
        end = std::max(end, item.start + item.length);
    }
    // The end does not move back: a trailing interval has no item that would account for its time.
    end_ = std::max(end_, end);
    SetDurationInternal(end_);
}

Sequence& Sequence::Append(Tween& tween) {
    // Recorded before Place moves end_. A 2 s tween, a 1 s interval and a 3 s tween start at 0, 2
    // and 3 with the end at 6, so a Join after them lands at 3.
    lastAppendStart_ = end_;
    Place(end_, tween);
    return *this;
}

Sequence& Sequence::Join(Tween& tween) {
    Place(lastAppendStart_, tween);
    return *this;
}

Sequence& Sequence::Insert(float time, Tween& tween) {
    Place(time, tween);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    lastAppendStart_ = end_;
    end_ += std::max(0.0F, seconds);
    Recompute();
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    return InsertCallback(end_, std::move(callback));
}

Sequence& Sequence::InsertCallback(float time, std::function<void()> callback) {
    Item item;
    item.start = std::max(0.0F, time);
    item.callback = std::move(callback);
    items_.push_back(std::move(item));
    Recompute();
    return *this;
}

void Sequence::Advance(double target) {
    // Standing still counts as forward, so a callback at time 0 fires on the first update at
    // position 0.
    const bool forward = target >= position_;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        if (item.tween) {
            // For an item at 2 s lasting 3 s, a target of 4 gives 2; targets before or after the
            // item give 0 or 3.
            const double local =
                std::clamp(target - static_cast<double>(item.start), 0.0, static_cast<double>(item.length));
            const bool reached = target >= static_cast<double>(item.start);
            if (!item.tween->begun_ && !reached) {
                continue;
            }
            if (local != item.tween->elapsed_ || !item.tween->begun_ || (reached && !item.tween->finished_)) {
                item.tween->Goto(local);
            }
        } else if (forward && !item.fired && target >= static_cast<double>(item.start)) {
            // Stays set until RewindItems, so under Yoyo a callback is not repeated on later
            // loops.
            item.fired = true;
            if (item.callback) {
                // Copy: the callback may add items to this sequence.
                auto callback = item.callback;
                callback();
            }
        }
    }
    position_ = target;
}

void Sequence::Apply(float /*p*/, float linear) {
    const double target = static_cast<double>(linear) * static_cast<double>(end_);
    if (currentLoop_ != shownLoop_) {
        // Finish the loop being left in its own direction, then start the new one.
        const bool wasBackward = loopType() == LoopType::Yoyo && (shownLoop_ % 2) == 1;
        // Running to the edge lets items that a long frame jumped over still reach their last
        // state.
        Advance(wasBackward ? 0.0 : static_cast<double>(end_));
        if (loopType() == LoopType::Restart) {
            RewindItems();
        }
        shownLoop_ = currentLoop_;
    }
    Advance(target);
}

void Sequence::RewindItems() {
    // Goes backwards, so that of several tweens on one target the first added is put back last.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->tween) {
            it->tween->Rewind();
        }
        it->fired = false;
    }
    position_ = 0.0;
}

void Sequence::Rewind() {
    // Children are put back by RewindItems; showing position 0 again here would fire
    // the callbacks at time 0.
    RewindItems();
    shownLoop_ = 0;
    elapsed_ = 0.0;
    finished_ = false;
}

}  // namespace engine
