#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AnimationClip.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/NodeHandle.h"

namespace engine {

// Receives the events of the clips played by an Animator on the same node ("call a
// method by name"): return true when `function` was handled.
class IAnimationEventReceiver {
public:
    virtual ~IAnimationEventReceiver() = default;
    virtual bool OnAnimationEvent(std::string_view function, std::string_view param) = 0;
};

// Plays named clips (AnimationClip) on the nodes below it: `animCanvas->Play("Door Open")`.
// One clip plays at a time; Play restarts from the beginning and shows the first frame at
// once. Each frame the clip's tracks are applied, then the events whose time has been
// reached are delivered, in time order, to every IAnimationEventReceiver on this node and
// to onEvent; an event nobody handles is logged. A clip that does not loop stops at its
// end (last frame kept) and raises onFinished. Runs on the game clock unless
// unscaledTime. Template properties: "clips" (a list of clips), "clipEntry" (a resource
// entry holding such a list), "defaultState" (played when enabled), "speed",
// "unscaledTime".
class Animator : public Component {
public:
    // Adds or replaces a clip by name.
    void AddClip(AnimationClip clip);
    // Adds every clip of a JSON list; false (logged with `where` and the JSON path) when
    // the list is broken, nothing added then.
    bool AddClips(const nlohmann::json& list, std::string_view where);
    [[nodiscard]] bool HasState(std::string_view name) const { return Find(name) != nullptr; }
    // Every clip it can play.
    [[nodiscard]] const std::vector<std::shared_ptr<const AnimationClip>>& clips() const { return clips_; }

    // Starts clip `name` from its beginning; an unknown name is logged and ignored.
    void Play(std::string_view name);
    // Stops where it is (no onFinished).
    void Stop();
    [[nodiscard]] bool IsPlaying() const { return playing_; }
    // Name of the clip playing or last played; empty before the first Play.
    [[nodiscard]] const std::string& currentState() const { return state_; }
    [[nodiscard]] float time() const { return static_cast<float>(time_); }

    std::string defaultState;
    float speed = 1.0F;
    bool unscaledTime = false;
    Event<std::string_view, std::string_view> onEvent{LocalEvent{}};  // function, param
    Event<std::string_view> onFinished{LocalEvent{}};                 // clip name

protected:
    void OnEnable() override;
    void Update(float dt) override;

private:
    [[nodiscard]] const AnimationClip* Find(std::string_view name) const;
    void ApplyAt(float time);
    // Delivers events in (from, to]; false when this component died meanwhile.
    bool FireEvents(double from, double to, bool includeFrom);
    bool Deliver(const AnimationClip::Event& event);

    std::vector<std::shared_ptr<const AnimationClip>> clips_;
    std::shared_ptr<const AnimationClip> current_;
    std::vector<NodeHandle> targets_;  // per track of current_
    std::string state_;
    double time_ = 0.0;
    bool playing_ = false;
    bool firstFrame_ = false;
};

}  // namespace engine
