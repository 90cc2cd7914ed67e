/*
 * Holds one program-wide set of backends, which Install overwrites by copy.
 */
#include "services/PlatformServices.h"

#include <mutex>

#include "engine/World.h"

namespace {

PlatformServices& Slot() {
    static PlatformServices services;
    return services;
}

}  // namespace

PlatformServices& PlatformServices::Installed() { return Slot(); }

void PlatformServices::Install(const PlatformServices& services) {
    static std::once_flag hook;
    // The reset hook is added once, however often Install runs; resetting the world then clears
    // all backends.
    std::call_once(hook, [] { engine::World::AddResetHook([] { Slot() = PlatformServices{}; }); });
    Slot() = services;
}
