#pragma once

#include <cstdint>

namespace platform::sdl {

// Caps the frame rate by sleeping out the rest of each frame's time slot (no busy
// waiting). A frame that ran late starts the next slot from now, so a stall never turns
// into a burst of catch-up frames.
class FrameLimiter {
public:
    explicit FrameLimiter(double framesPerSecond = 60.0);

    // Sleeps until the current slot ends; call once per frame after presenting.
    void Wait();
    // Seconds since the previous Wait returned (the measured frame time).
    [[nodiscard]] double lastFrameSeconds() const { return lastFrame_; }

private:
    std::uint64_t period_;    // in performance-counter ticks
    std::uint64_t next_ = 0;  // when the current slot ends
    std::uint64_t previous_ = 0;
    double lastFrame_ = 0.0;
};

}  // namespace platform::sdl
