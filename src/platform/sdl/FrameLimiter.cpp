/*
 * Paces frames against a deadline held in performance-counter ticks, which each Wait call moves
 * on.
 */
#include "platform/sdl/FrameLimiter.h"

#include <SDL.h>

#include <algorithm>

namespace platform::sdl {

FrameLimiter::FrameLimiter(double framesPerSecond)
    : period_(static_cast<std::uint64_t>(static_cast<double>(SDL_GetPerformanceFrequency()) /
                                         std::max(1.0, framesPerSecond))) {}

void FrameLimiter::Wait() {
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    std::uint64_t now = SDL_GetPerformanceCounter();
    if (next_ == 0) next_ = now + period_;
    if (now < next_) {
        // Rounds down to whole milliseconds, so less than 1 ms left means no sleep.
        const auto ms = static_cast<Uint32>((next_ - now) * 1000U / frequency);
        if (ms > 0) SDL_Delay(ms);
        now = SDL_GetPerformanceCounter();
    }
    // Stepping from the old deadline rather than from now keeps small sleep errors from adding up.
    next_ = std::max(next_ + period_, now);
    lastFrame_ =
        previous_ == 0 ? 1.0 / 60.0 : static_cast<double>(now - previous_) / static_cast<double>(frequency);
    previous_ = now;
}

}  // namespace platform::sdl
