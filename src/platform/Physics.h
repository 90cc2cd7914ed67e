#pragma once

#include <cstdint>

namespace platform {

// A 2D physics world for falling cells. Positions are in the units of the scene
// (canvas units), y up; the world converts to its own scale. Main thread only.
class PhysicsWorld {
public:
    using BodyId = std::uint32_t;
    static constexpr BodyId kNoBody = 0;

    struct BodyState {
        float x = 0.0F;
        float y = 0.0F;
        float rotationDegrees = 0.0F;
    };

    virtual ~PhysicsWorld() = default;

    // A dynamic body with default settings at the given pose; it falls under gravity.
    [[nodiscard]] virtual BodyId CreateDynamicBody(const BodyState& start) = 0;
    // Removes a body; unknown ids are ignored.
    virtual void DestroyBody(BodyId body) = 0;
    [[nodiscard]] virtual bool HasBody(BodyId body) const = 0;
    // The body's pose, or the start pose of an unknown body.
    [[nodiscard]] virtual BodyState GetState(BodyId body) const = 0;
    // Advances the simulation by one fixed step of `seconds`.
    virtual void Step(float seconds) = 0;
    [[nodiscard]] virtual std::size_t BodyCount() const = 0;
};

}  // namespace platform
