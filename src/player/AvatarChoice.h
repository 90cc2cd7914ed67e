#pragma once

namespace platform {
class PreferenceStore;
class Random;
}  // namespace platform

// The avatar the player shows (preference "avatar", 1..30). One place decides it, so the
// settings popup, the avatar popup, the pictures made ready before they open and the
// score-server requests all see, and send, the same one.
class AvatarChoice {
public:
    // The stored avatar; an unset one, or one outside 1..30 or not a number (logged), is
    // drawn from `random` (1 without one) and stored. Without a store: 1, nothing stored.
    [[nodiscard]] static int Ensure(platform::PreferenceStore* prefs, platform::Random* random);
};
