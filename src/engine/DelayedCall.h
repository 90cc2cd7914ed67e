#pragma once

#include <cstdint>

namespace engine {

// A handle to a call scheduled with Component::CallLater. The call itself is owned by
// the component that scheduled it and is dropped with it; dropping the handle does not
// cancel anything. Handles refer to the current world (World::Current()).
class DelayedCall {
public:
    DelayedCall() = default;
    explicit DelayedCall(std::uint64_t id) : id_(id) {}

    // Cancels the call if it has not run yet; harmless otherwise.
    void Cancel();
    // True while the call is scheduled and has not run, been cancelled or dropped.
    [[nodiscard]] bool IsPending() const;
    [[nodiscard]] std::uint64_t id() const { return id_; }

private:
    std::uint64_t id_ = 0;
};

}  // namespace engine
