/*
 * Ties a physics body's lifetime to the enabled state of its component and carries the simulated
 * pose to the node. Enabling creates and registers the body, and SyncFromBody then overwrites the
 * node's pose. The body id doubles as state: kNoBody means there is nothing to sync or destroy.
 */
#include "engine/PhysicsBody.h"

#include "engine/Log.h"
#include "engine/World.h"

namespace engine {

void PhysicsBody::OnEnable() {
    physics_ = world().physics;
    if (physics_ == nullptr) {
        // Shared by all instances, so one warning covers the whole process.
        static bool warned = false;
        if (!warned) {
            warned = true;
            LogWarning("PhysicsBody on '{}': the world has no physics; the node will not fall",
                       node()->Path());
        }
        return;
    }
    const Vec3 position = node()->WorldPosition();
    body_ = physics_->CreateDynamicBody({position.x, position.y, node()->WorldRotationZ()});
    world().RegisterBody(this);
}

void PhysicsBody::OnDisable() { DestroyBody(); }

void PhysicsBody::OnDestroy() { DestroyBody(); }

void PhysicsBody::DestroyBody() {
    if (body_ != platform::PhysicsWorld::kNoBody && physics_ != nullptr) {
        physics_->DestroyBody(body_);
    }
    // Clearing the id lets OnDestroy follow OnDisable without destroying the body twice.
    body_ = platform::PhysicsWorld::kNoBody;
    if (node() != nullptr) {
        world().UnregisterBody(this);
    }
}

void PhysicsBody::SyncFromBody() {
    if (body_ == platform::PhysicsWorld::kNoBody || physics_ == nullptr || !physics_->HasBody(body_)) {
        return;
    }
    const auto state = physics_->GetState(body_);
    node()->SetWorldPosition({state.x, state.y, node()->localPosition().z});
    node()->SetWorldRotationZ(state.rotationDegrees);
}

}  // namespace engine
