#pragma once

namespace platform {
class PreferenceStore;
class Random;
}  // namespace platform

// The avatar the player shows (preference "avatar", 1..30). One place decides it, so the
// settings popup and whatever gets its pictures ready before it opens see the same one.
class AvatarChoice {
public:
    // The stored avatar; an unset one, or one outside 1..30 (logged), is drawn from
    // `random` (1 without one) and stored. Without a store: 1, nothing stored.
    [[nodiscard]] static int Ensure(platform::PreferenceStore* prefs, platform::Random* random);
};
