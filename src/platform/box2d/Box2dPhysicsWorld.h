#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "platform/Physics.h"

class b2World;
class b2Body;

namespace platform {

// The physics world on Box2D. Scene units map to metres at `unitsPerMetre`; gravity
// pulls towards -y. Bodies are dynamic boxes that collide with nothing (not even each
// other), so a collapsing column of cells falls freely instead of piling up; the game
// destroys a body once it has left the view. Ids count up from 1.
class Box2dPhysicsWorld final : public PhysicsWorld {
public:
    struct Settings {
        float unitsPerMetre = 100.0F;
        // Units per second squared, downwards: from rest a body drops 1280 units (a
        // screen height) in one second.
        float gravity = 2560.0F;
        // Half the side of each body's box, in units (mass and inertia only).
        float boxHalfSize = 40.0F;
    };

    Box2dPhysicsWorld();
    explicit Box2dPhysicsWorld(const Settings& settings);
    ~Box2dPhysicsWorld() override;
    Box2dPhysicsWorld(const Box2dPhysicsWorld&) = delete;
    Box2dPhysicsWorld& operator=(const Box2dPhysicsWorld&) = delete;

    [[nodiscard]] BodyId CreateDynamicBody(const BodyState& start) override;
    void DestroyBody(BodyId body) override;
    [[nodiscard]] bool HasBody(BodyId body) const override;
    // The body's pose; a default pose (origin, no rotation) for an unknown id.
    [[nodiscard]] BodyState GetState(BodyId body) const override;
    // Advances by `seconds` (8 velocity and 3 position iterations); no-op unless positive.
    void Step(float seconds) override;
    [[nodiscard]] std::size_t BodyCount() const override { return bodies_.size(); }

private:
    Settings settings_;
    std::unique_ptr<b2World> world_;
    std::unordered_map<BodyId, b2Body*> bodies_;
    BodyId nextId_ = 1;
};

}  // namespace platform
