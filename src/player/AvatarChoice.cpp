/*
 * Settles the player's avatar number: a valid stored one is returned unchanged, otherwise one is
 * picked, stored and returned, so later calls find the same number.
 */
#include "player/AvatarChoice.h"

#include <string>

#include "engine/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/Random.h"
#include "player/PrefKeys.h"

int AvatarChoice::Ensure(platform::PreferenceStore* prefs, platform::Random* random) {
    if (prefs == nullptr) return PrefKeys::AvatarMin;
    const int stored = prefs->GetInt(PrefKeys::Avatar, PrefKeys::AvatarDefault);
    if (stored >= PrefKeys::AvatarMin && stored <= PrefKeys::AvatarMax) return stored;
    // The default 0 lies outside 1..30, so it doubles as "unset". A stored 45 is logged as out of
    // range; a 0 goes on to the text check, and a missing key is replaced without a warning.
    if (stored != PrefKeys::AvatarDefault) {
        engine::LogWarning("avatar: stored avatar {} is outside {}..{}; a new one is drawn", stored,
                           PrefKeys::AvatarMin, PrefKeys::AvatarMax);
    } else if (const std::string text = prefs->GetString(PrefKeys::Avatar, ""); !text.empty()) {
        // A text under the key reads as unset; say so, since it is not what the game writes.
        engine::LogWarning("avatar: stored avatar \"{}\" is not a number; a new one is drawn", text);
    }
    const int picked =
        random != nullptr ? random->Range(PrefKeys::AvatarMin, PrefKeys::AvatarMax) : PrefKeys::AvatarMin;
    prefs->SetInt(PrefKeys::Avatar, picked);
    return picked;
}
