/*
 * Registers itself with the world's input while enabled, and unregisters when disabled.
 */
#include "engine/EventSystem.h"

#include "engine/World.h"

namespace engine {

void EventSystem::OnEnable() { world().input().Register(this); }

void EventSystem::OnDisable() { world().input().Unregister(this); }

}  // namespace engine
