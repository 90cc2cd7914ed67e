/*
 * Plays one clip at a time on its own node and those below. Play picks the clip, resolves a target
 * per track and shows the pose at time 0; while playing, Update advances time_, writes the pose
 * with ApplyAt and then delivers the events passed on the way. Switching nodes and delivering
 * events can run code that calls Play again or destroys the animator. State is therefore stored
 * before such calls, and a false from FireEvents tells Update to return without touching members.
 */
#include "engine/Animator.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/World.h"

namespace engine {

void Animator::AddClip(AnimationClip clip) {
    // Clips are shared and const, so replacing one by name leaves a running clip intact until the
    // next Play.
    auto shared = std::make_shared<const AnimationClip>(std::move(clip));
    for (auto& existing : clips_) {
        if (existing->name == shared->name) {
            existing = std::move(shared);
            return;
        }
    }
    clips_.push_back(std::move(shared));
}

bool Animator::AddClips(const nlohmann::json& list, std::string_view where) {
    if (!list.is_array()) {
        LogError("{}: expected a list of clips", where);
        return false;
    }
    // The whole list is parsed before a clip is added, so one broken entry leaves the animator's
    // clips as they were.
    std::vector<AnimationClip> parsed;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string error;
        auto clip = AnimationClip::Parse(list[i], "[" + std::to_string(i) + "]", error);
        if (!clip) {
            LogError("{}: {}", where, error);
            return false;
        }
        parsed.push_back(std::move(*clip));
    }
    for (auto& clip : parsed) {
        AddClip(std::move(clip));
    }
    return true;
}

const AnimationClip* Animator::Find(std::string_view name) const {
    for (const auto& clip : clips_) {
        if (clip->name == name) {
            return clip.get();
        }
    }
    return nullptr;
}

void Animator::OnEnable() {
    if (!defaultState.empty() && !playing_) {
        Play(defaultState);
    }
}

void Animator::Play(std::string_view name) {
    std::shared_ptr<const AnimationClip> clip;
    for (const auto& c : clips_) {
        if (c->name == name) {
            clip = c;
        }
    }
    if (!clip) {
        LogWarning("Animator on '{}': no state \"{}\"", node() != nullptr ? node()->Path() : "?", name);
        return;
    }
    current_ = std::move(clip);
    state_ = current_->name;
    targets_.clear();
    for (const auto& track : current_->tracks) {
        Node* target = node()->Find(track.path);
        if (target == nullptr) {
            LogWarning("Animator on '{}': clip \"{}\" animates \"{}\", which does not exist", node()->Path(),
                       state_, track.path);
        }
        // A missing target is stored as null, which keeps targets_[i] in step with tracks[i].
        targets_.emplace_back(target);
    }
    // Set before ApplyAt, because a nested Play inside it would otherwise have its own values
    // overwritten. firstFrame_ lets the first Update deliver events at time 0.
    time_ = 0.0;
    playing_ = true;
    firstFrame_ = true;
    ApplyAt(0.0F);
}

void Animator::Stop() { playing_ = false; }

void Animator::ApplyAt(float t) {
    const auto clip = current_;  // a track may switch nodes off and so re-enter Play
    for (std::size_t i = 0; i < clip->tracks.size() && i < targets_.size(); ++i) {
        if (Node* target = targets_[i].Get()) {
            AnimationClip::ApplyTo(*target, clip->tracks[i].property,
                                   AnimationClip::Sample(clip->tracks[i], t));
        }
    }
}

// Returns whether the animator is still alive, not whether the event was handled.
bool Animator::Deliver(const AnimationClip::Event& event) {
    const NodeHandle self(node());
    bool handled = false;
    Node* n = node();
    for (std::size_t i = 0; i < n->componentCount(); ++i) {
        Component* c = n->component(i);
        if (auto* receiver = dynamic_cast<IAnimationEventReceiver*>(c);
            receiver != nullptr && !c->destroyed()) {
            // The call stands left of the || so that it still runs after an earlier receiver has
            // handled the event.
            handled = receiver->OnAnimationEvent(event.function, event.param) || handled;
            if (self.Get() == nullptr || destroyed()) {
                return false;
            }
        }
    }
    if (onEvent.ListenerCount() > 0) {
        handled = true;
        onEvent.Invoke(event.function, event.param);
    }
    if (!handled) {
        LogWarning("Animator on '{}': event \"{}\" of clip \"{}\" has no receiver", node()->Path(),
                   event.function, state_);
    }
    return self.Get() != nullptr && !destroyed();
}

namespace {
// Frame times are floats; sums land a hair short of round clip times.
constexpr double kEpsilon = 1e-6;
}  // namespace

// Covers the times after from, up to and including to, so an event on a frame boundary fires once:
// with frames 0.4 to 0.5 and 0.5 to 0.6, an event at 0.5 belongs to the first. includeFrom adds
// the start itself.
bool Animator::FireEvents(double from, double to, bool includeFrom) {
    const auto clip = current_;
    for (const auto& event : clip->events) {
        const double t = static_cast<double>(event.time);
        const bool after = includeFrom ? t >= from - kEpsilon : t > from + kEpsilon;
        if (after && t <= to + kEpsilon) {
            if (!Deliver(event) || current_ != clip) {
                return false;  // died, or an event started another clip
            }
        }
    }
    return true;
}

void Animator::Update(float dt) {
    if (!playing_ || !current_) {
        return;
    }
    const double step = static_cast<double>(unscaledTime ? world().unscaledDeltaTime() : dt) * speed;
    const auto clip = current_;
    const double from = time_;
    const bool includeFrom = firstFrame_;
    firstFrame_ = false;
    double to = from + step;
    const auto length = static_cast<double>(clip->duration);
    if (clip->loop && length > 0.0 && to > length + kEpsilon) {
        // Finish this pass, then go round (events of each pass are delivered).
        ApplyAt(clip->duration);
        if (!FireEvents(from, length, includeFrom)) {
            return;
        }
        // With length 1 and a step from 0.9 to 1.1, the pose at 1 and the events up to it have
        // been handled above; time_ now becomes 0.1, and the events from 0 to 0.1 follow.
        to = std::fmod(to, length);
        time_ = to;
        ApplyAt(static_cast<float>(to));
        FireEvents(0.0, to, true);
        return;
    }
    const bool ends = !clip->loop && to >= length - kEpsilon;
    if (ends) {
        to = length;
    }
    time_ = to;
    ApplyAt(static_cast<float>(to));
    if (!FireEvents(from, to, includeFrom)) {
        return;
    }
    if (ends && current_ == clip) {
        // Cleared before the call, so that a listener can start the next clip with Play and have
        // it keep running.
        playing_ = false;
        onFinished.Invoke(clip->name);
    }
}

}  // namespace engine
