/*
 * Runs dynamic bodies in a Box2D world and converts at its edge: scene units and degrees outside,
 * metres and radians inside. CreateDynamicBody hands out an id, and the other body calls look it
 * up in a map to reach the b2Body, so map and world must change together.
 */
#include "platform/box2d/Box2dPhysicsWorld.h"

#include <box2d/box2d.h>

#include <numbers>

namespace platform {

namespace {
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kRadiansToDegrees = 180.0F / std::numbers::pi_v<float>;
}  // namespace

Box2dPhysicsWorld::Box2dPhysicsWorld() : Box2dPhysicsWorld(Settings{}) {}

// Box2D wants metres: the default 2560 units at 100 units per metre become a gravity of -25.6.
Box2dPhysicsWorld::Box2dPhysicsWorld(const Settings& settings)
    : settings_(settings),
      world_(std::make_unique<b2World>(b2Vec2(0.0F, -settings.gravity / settings.unitsPerMetre))) {}

Box2dPhysicsWorld::~Box2dPhysicsWorld() = default;

PhysicsWorld::BodyId Box2dPhysicsWorld::CreateDynamicBody(const BodyState& start) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(start.x / settings_.unitsPerMetre, start.y / settings_.unitsPerMetre);
    def.angle = start.rotationDegrees / kRadiansToDegrees;
    b2Body* body = world_->CreateBody(&def);

    b2PolygonShape box;
    // SetAsBox takes half extents, so 40 units give 0.4 and a box 0.8 m wide.
    float half = settings_.boxHalfSize / settings_.unitsPerMetre;
    box.SetAsBox(half, half);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1.0F;
    // Colliding with nothing keeps falling cells independent of each other.
    fixture.filter.maskBits = 0;
    body->CreateFixture(&fixture);

    BodyId id = nextId_++;
    if (nextId_ == kNoBody) {
        nextId_ = 1;
    }
    bodies_.emplace(id, body);
    return id;
}

void Box2dPhysicsWorld::DestroyBody(BodyId body) {
    auto it = bodies_.find(body);
    if (it == bodies_.end()) {
        return;
    }
    // Box2D frees the body here, so the map entry must go too or later lookups would follow a
    // dangling pointer.
    world_->DestroyBody(it->second);
    bodies_.erase(it);
}

bool Box2dPhysicsWorld::HasBody(BodyId body) const { return bodies_.find(body) != bodies_.end(); }

PhysicsWorld::BodyState Box2dPhysicsWorld::GetState(BodyId body) const {
    auto it = bodies_.find(body);
    if (it == bodies_.end()) {
        return {};
    }
    const b2Vec2& position = it->second->GetPosition();
    return {position.x * settings_.unitsPerMetre, position.y * settings_.unitsPerMetre,
            it->second->GetAngle() * kRadiansToDegrees};
}

void Box2dPhysicsWorld::Step(float seconds) {
    // Written as a negation so that NaN is rejected too; `seconds <= 0` would let it through.
    if (!(seconds > 0.0F)) {
        return;
    }
    world_->Step(seconds, kVelocityIterations, kPositionIterations);
}

}  // namespace platform
