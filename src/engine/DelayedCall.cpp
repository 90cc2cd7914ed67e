/*
 * Looks the handle's id up in the current world's scheduler; without a world or with id 0, nothing
 * is pending.
 */
#include "engine/DelayedCall.h"

#include "engine/World.h"

namespace engine {

void DelayedCall::Cancel() {
    if (World* world = World::Current(); world != nullptr && id_ != 0) {
        world->scheduler().Cancel(id_);
    }
}

bool DelayedCall::IsPending() const {
    World* world = World::Current();
    return world != nullptr && id_ != 0 && world->scheduler().IsPending(id_);
}

}  // namespace engine
