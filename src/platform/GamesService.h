#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The platform's games service: sign-in, the local player, leaderboard scores,
// achievement progress and the service's own leaderboard screen. Results come back on
// the main thread; a callback may run before the call returns. Main thread only.
class GamesService {
public:
    virtual ~GamesService() = default;

    // Makes this service the app's social platform.
    virtual void Activate() = 0;
    [[nodiscard]] virtual bool IsAuthenticated() const = 0;
    [[nodiscard]] virtual std::string UserName() const = 0;
    [[nodiscard]] virtual std::string UserId() const = 0;
    // Signs the player in (the service may show its own screen); `done` gets the outcome.
    virtual void Authenticate(std::function<void(bool)> done) = 0;
    virtual void ReportScore(std::int64_t score, std::string_view leaderboard, std::function<void(bool)> done) = 0;
    virtual void ReportProgress(std::string_view achievement, double percent, std::function<void(bool)> done) = 0;
    virtual void ShowLeaderboardUI() = 0;
};

}  // namespace platform
