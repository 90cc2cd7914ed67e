#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/GamesService.h"

namespace platform {

// The player's local games-service profile: who signed in, the best score per
// leaderboard and the progress per achievement (percent; 100 = unlocked).
struct LocalGamesProfile {
    std::string playerId;
    std::string playerName;
    std::map<std::string, std::int64_t> bestScores;
    std::map<std::string, double> achievements;
};

// The desktop games service: a local profile kept in a JSON file beside the
// preferences (written durably on every change). Signing in creates the profile the
// first time; the leaderboard screen is the game's own, opened through `showScreen`.
// A file that cannot be written costs one log line; the profile then lives in memory
// for this run (an empty path: in memory from the start, for headless runs). Main thread
// only.
class LocalGamesService final : public GamesService {
public:
    using ShowScreen = std::function<void(const LocalGamesProfile&)>;

    LocalGamesService(std::filesystem::path file, std::string playerName, ShowScreen showScreen);

    [[nodiscard]] const LocalGamesProfile& profile() const { return profile_; }

    void Activate() override;
    [[nodiscard]] bool IsAuthenticated() const override { return signedIn_; }
    [[nodiscard]] std::string UserName() const override { return signedIn_ ? profile_.playerName : ""; }
    [[nodiscard]] std::string UserId() const override { return signedIn_ ? profile_.playerId : ""; }
    void Authenticate(std::function<void(bool)> done) override;
    void ReportScore(std::int64_t score, std::string_view leaderboard, std::function<void(bool)> done) override;
    void ReportProgress(std::string_view achievement, double percent, std::function<void(bool)> done) override;
    void ShowLeaderboardUI() override;

private:
    void Load();
    void Save();

    std::filesystem::path file_;
    std::string defaultName_;
    ShowScreen showScreen_;
    LocalGamesProfile profile_;
    bool loaded_ = false;
    bool signedIn_ = false;
    bool saveFailed_ = false;
};

}  // namespace platform
