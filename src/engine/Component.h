#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Clock.h"
#include "engine/DelayedCall.h"
#include "engine/Routine.h"

namespace engine {

class Node;
class World;

// Base of everything that hangs on a node. Lifecycle, in this fixed order:
// - Awake: once, when the component is added to a node that is active in the hierarchy,
//   or at the node's first activation. Template instances awake after all of their
//   properties are set, parent nodes first, components in the order they were added.
// - OnEnable / OnDisable: whenever the component becomes (in)active: enabled and its
//   node active in the hierarchy. OnEnable follows Awake directly.
// - Start: once, at the beginning of the first frame in which the component is active,
//   before its first Update.
// - Update(dt): each frame while active, with the game-clock delta. Components that do
//   not override Update cost nothing after their first frame.
// - OnApplicationPause(paused): whenever the program is paused or resumed, while active.
// - OnDestroy: when its node is destroyed (children first, last child first, components
//   last added first) or the component is removed; OnDisable comes first when active.
//   Only components that were awoken get OnDestroy.
// A component owns its routines and delayed calls: they stop when it is destroyed, and
// routines also stop when its node becomes inactive in the hierarchy.
class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    [[nodiscard]] Node* node() const { return node_; }
    [[nodiscard]] World& world() const;
    [[nodiscard]] bool enabled() const { return enabled_; }
    // Enables or disables the component (OnEnable/OnDisable when its node is active).
    void SetEnabled(bool enabled);
    // Enabled and on a node active in the hierarchy.
    [[nodiscard]] bool isActiveAndEnabled() const;
    // True once the component has been removed or its node destroyed.
    [[nodiscard]] bool destroyed() const { return destroyed_; }

    // --- routines ---
    // Starts a routine owned by this component: it runs at once up to its first wait and
    // is then resumed by the frame loop. Several routines may share a name. Refused
    // (logged) when the component is not active.
    void StartRoutine(std::string name, Routine routine);
    void StartRoutine(Routine routine) { StartRoutine(std::string(), std::move(routine)); }
    // Stops every routine of this component with that name; a stopped routine never
    // resumes (its frame is destroyed, also when it stops itself).
    void StopRoutine(std::string_view name);
    void StopAllRoutines();
    [[nodiscard]] bool IsRoutineRunning(std::string_view name) const;

    // --- delayed calls ---
    // Runs `call` once after `seconds` on `clock` (0 s: the next frame). The call is
    // owned by this component and dropped with it.
    DelayedCall CallLater(float seconds, Clock clock, std::function<void()> call);
    DelayedCall CallLater(float seconds, std::function<void()> call) {
        return CallLater(seconds, Clock::Game, std::move(call));
    }
    // Cancels every pending delayed call of this component.
    void CancelAllCalls();

    // The first T on this component's node (defined in Node.h).
    template <class T>
    [[nodiscard]] T* GetComponent() const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    // The default does nothing and takes the component off the update list.
    virtual void Update(float dt);
    virtual void OnDestroy() {}
    // The program lost (true) or regained (false) the player: window focus, or the app
    // sent to the background and back (see World::SetApplicationPaused). Active
    // components only.
    virtual void OnApplicationPause(bool /*paused*/) {}

private:
    friend class Node;
    friend class World;
    friend class TemplateStore;

    Node* node_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledState_ = false;  // OnEnable delivered, OnDisable not yet
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    bool updateIsDefault_ = false;
    std::int32_t updateIndex_ = -1;
};

}  // namespace engine
