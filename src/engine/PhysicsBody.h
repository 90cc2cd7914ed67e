#pragma once

#include "engine/Component.h"
#include "platform/Physics.h"

namespace engine {

// Makes its node fall under gravity: when enabled it creates a dynamic body in
// world.physics at the node's world (canvas) position and rotation; after every physics
// step the body's pose is written back to the node. Disabling or removing the
// component, or destroying its node, destroys the body. Without a physics world the
// component does nothing (logged once).
class PhysicsBody : public Component {
public:
    [[nodiscard]] platform::PhysicsWorld::BodyId body() const { return body_; }
    [[nodiscard]] bool hasBody() const { return body_ != platform::PhysicsWorld::kNoBody; }
    // Copies the body's pose to the node (the world calls it after each step).
    void SyncFromBody();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void DestroyBody();
    platform::PhysicsWorld* physics_ = nullptr;
    platform::PhysicsWorld::BodyId body_ = platform::PhysicsWorld::kNoBody;
};

}  // namespace engine
