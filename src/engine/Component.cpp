/*
 * Passes a component's enabled state, routines and delayed calls on to its world and the world's
 * scheduler, with itself as owner. world() dereferences node_ unchecked, so the methods here test
 * node_ before using it.
 */
#include "engine/Component.h"

#include "engine/Log.h"
#include "engine/World.h"

namespace engine {

Component::~Component() = default;

World& Component::world() const { return node_->world(); }

// Running this body is what sets the flag, so an override that calls the base version marks itself
// as default too.
void Component::Update(float /*dt*/) { updateIsDefault_ = true; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    // Stored before the node check, so a component without a node still remembers the choice.
    enabled_ = enabled;
    if (node_ == nullptr || destroyed_) {
        return;
    }
    if (enabled) {
        node_->world().AwakeAndEnable(*this);
    } else {
        node_->world().Disable(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && node_ != nullptr && node_->activeInHierarchy();
}

void Component::StartRoutine(std::string name, Routine routine) {
    if (node_ == nullptr || destroyed_ || !node_->activeInHierarchy()) {
        LogWarning("StartRoutine '{}' refused: the component is not on an active node ({})", name,
                   node_ != nullptr ? node_->Path() : std::string("no node"));
        return;
    }
    world().scheduler().Start(*this, std::move(name), std::move(routine));
}

void Component::StopRoutine(std::string_view name) {
    if (node_ != nullptr) {
        world().scheduler().Stop(*this, &name);
    }
}

void Component::StopAllRoutines() {
    if (node_ != nullptr) {
        // The null pointer stands for "any name", where StopRoutine passes the address of one.
        world().scheduler().Stop(*this, nullptr);
    }
}

bool Component::IsRoutineRunning(std::string_view name) const {
    return node_ != nullptr && world().scheduler().IsRunning(*this, name);
}

DelayedCall Component::CallLater(float seconds, Clock clock, std::function<void()> call) {
    // An inactive node is no obstacle here, unlike in StartRoutine, and a refusal is not logged.
    if (node_ == nullptr || destroyed_ || !call) {
        return DelayedCall{};
    }
    return DelayedCall(world().scheduler().CallLater(*this, seconds, clock, std::move(call)));
}

void Component::CancelAllCalls() {
    if (node_ != nullptr) {
        world().scheduler().CancelAll(*this);
    }
}

}  // namespace engine
