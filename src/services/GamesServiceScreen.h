#pragma once

#include "engine/Component.h"

namespace platform {
struct LocalGamesProfile;
}

// The desktop's games-service screen over everything: who is signed in, the player's
// entry on the level leaderboard and which of the 23 level achievements are unlocked.
// Made from the templates "Templates/GAMES_SERVICE_SCREEN" and
// "Templates/GAMES_SERVICE_ACHIEVEMENT"; its close button removes it.
class GamesServiceScreen : public engine::Component {
public:
    // Opens the screen for `profile` (replacing one already open). Returns nullptr
    // (logged) when the template is missing.
    static GamesServiceScreen* Open(const platform::LocalGamesProfile& profile);
    // The open screen, or nullptr.
    [[nodiscard]] static GamesServiceScreen* Current();
    void Close();

protected:
    void Update(float dt) override;

private:
    void Fill(const platform::LocalGamesProfile& profile);
};
