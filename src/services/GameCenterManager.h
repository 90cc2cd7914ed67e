#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "shell/QeSingleton.h"

// Signs the player in to the games service and opens its leaderboard screen; sends the
// level leaderboard score and the level achievements. A failed automatic sign-in is
// remembered ("GameCenterFail" = 1) so later starts do not ask again until the player
// signs in from the games-service button. Reports made while not signed in are dropped.
class GameCenterManager : public QeSingleton<GameCenterManager> {
public:
    static constexpr std::string_view kClassName = "GameCenterManager";

    // The games-service button: signs in first when needed, then opens the leaderboard.
    void ShowLeaderBoard();
    // Reports `level` as the score of the level leaderboard, when signed in.
    void ReportLeaderboardLevel(std::int32_t level);
    // Reports 100 percent of the achievement of `level` when it is one of 100, 200, ...
    // 2300 and the player is signed in; other levels report nothing.
    void ReportLevelAchievement(std::int32_t level);
    [[nodiscard]] bool IsSignedIn() const;

protected:
    void Start() override;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
