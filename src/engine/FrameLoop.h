#pragma once

#include <cstdint>

namespace engine {

class World;

// Drives a world's frames and keeps its clocks. Headless runs advance in fixed steps of
// kStep (1/60 s of real time); time asked for but not yet used (less than a step) is
// carried to the next call, so RunFor(0.01) twice runs one frame and nothing drifts.
// A real loop calls Tick with the measured frame time.
class FrameLoop {
public:
    static constexpr double kStep = 1.0 / 60.0;
    // Physics advances in steps of this much game time.
    static constexpr double kPhysicsStep = 0.02;
    // Longer real frames (a breakpoint, a stall) count as this much.
    static constexpr double kMaxDelta = 0.25;

    explicit FrameLoop(World& world) : world_(world) {}

    // Runs `frames` frames of kStep each.
    void RunFrames(int frames);
    // Runs as many kStep frames as fit in `seconds` plus the carried remainder.
    void RunFor(double seconds);
    // Runs one frame of `realSeconds` (clamped to [0, kMaxDelta]).
    void Tick(double realSeconds);

    [[nodiscard]] std::int64_t frameCount() const { return frameCount_; }
    // Game-clock delta of the current (or last) frame: real delta * timeScale.
    [[nodiscard]] float deltaTime() const { return deltaTime_; }
    [[nodiscard]] float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    // Game time and real time since the start.
    [[nodiscard]] double time() const { return time_; }
    [[nodiscard]] double realTime() const { return realTime_; }
    // True while a frame is running.
    [[nodiscard]] bool inFrame() const { return inFrame_; }

    // Starts the clocks again from zero (World::Reset).
    void Reset();
    // How many physics steps this frame's game time completes (overshoot carried).
    [[nodiscard]] int TakePhysicsSteps();

private:
    void Frame(double realSeconds);

    World& world_;
    std::int64_t frameCount_ = 0;
    float deltaTime_ = 0.0F;
    float unscaledDeltaTime_ = 0.0F;
    double time_ = 0.0;
    double realTime_ = 0.0;
    double carried_ = 0.0;
    double physicsCarried_ = 0.0;
    bool inFrame_ = false;
};

}  // namespace engine
