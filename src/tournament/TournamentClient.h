#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Event.h"
#include "player/TournamentRecords.h"
#include "shell/QeSingleton.h"
#include "tournament/TournamentAnswer.h"

namespace platform {
class ReachabilityProbe;
}

// The game's senders to the score server: one per endpoint, each with its busy flag,
// the busy indicator where the player waits, and the handling of its answer on the
// held records of GameData. Screens call these and bind the events; nothing here
// draws. Every completion runs exactly once, on the main thread, also when nothing
// was sent (unreachable network, no profile, a request of the same kind in flight).
class TournamentClient : public QeSingleton<TournamentClient> {
public:
    static constexpr std::string_view kClassName = "TournamentClient";
    static constexpr std::string_view kDefaultServerUrl = "http://127.0.0.1:8080";
    static constexpr std::size_t kRounds = 5;
    static constexpr std::int32_t kRewardHints = 3;

    // The device facts a join carries; start-up fills them from the platform.
    struct Device {
        std::string deviceId;
        std::string deviceModel;
        std::string platform;
        std::string deviceOs;
        std::string bundleId;
        std::string appVersion;
    };
    struct Settings {
        std::string serverUrl{kDefaultServerUrl};  // base address, no trailing "/"
        platform::ReachabilityProbe* probe = nullptr;  // null: reachability from the native bridge only
        Device device;
    };
    // Start-up (or a test) sets these before the first send; World teardown resets them.
    static void Configure(Settings settings);
    [[nodiscard]] static const Settings& Configured();

    // Raised when a join's tournament record carries a reward to claim (the reward popup).
    static engine::Event<> OnRewardDue;
    // Raised after every change of userData.rank (the rank views).
    static engine::Event<> OnRankChanged;
    // Raised after an accepted join leaves a tournament record (the clock restarts).
    static engine::Event<> OnJoined;
    // Raised when the player asked for something that needs the server and it cannot
    // be done (the network popup).
    static engine::Event<> OnNetworkProblem;

    // Busy flags: a request of that kind is outstanding.
    bool isJoining = false;
    bool isTournamentDataLoading = false;
    bool isRankLoading = false;
    bool isReporting = false;
    bool isClaimingReward = false;
    // The round being played, 1 to 5 (0 outside a run); the run keeps it up to date.
    std::int32_t tournamentRound = 0;

    // Network reachable: the probe's cached result and the platform's own answer. Never waits.
    [[nodiscard]] bool IsNetworkReachable() const;

    // join_tournament. The completion gets true when a tournament record is held after
    // an accepted answer. A join while one is in flight shares its answer.
    void JoinTournamentServer(std::function<void(bool)> completion = {});
    // get_tournament_new_data. The completion gets true when the answer carried a
    // tournament record. Calls while one is in flight share its answer.
    void GetTournamentNewData(std::function<void(bool)> completion = {});
    // refresh_tournament_rank, unless one is in flight or the network is unreachable.
    void RefreshTournamentRank();

    // What the finish report came to.
    enum class FinishOutcome {
        NotSent,   // no network or no profile: nothing at all happened
        Recorded,  // accepted: best score and rank taken in
        Failed,    // not recorded; the score is kept for one retry (RetryPendingReport)
    };
    // finish_tournament with `score` (hundredths) for the held tournament and profile.
    // Shows the busy indicator with its backdrop while waiting. A second report while
    // one is outstanding is ignored (NotSent).
    void ReportTournamentResult(std::int32_t score, std::function<void(FinishOutcome)> completion = {});
    // Sends the score of a failed report again, once, when the network is back.
    // Returns true when it was sent.
    bool RetryPendingReport();
    [[nodiscard]] bool HasPendingReport() const { return pendingReport_.has_value(); }

    // One leaderboard page as the server sent it.
    struct LeaderboardPage {
        std::optional<std::int32_t> leaderboardMax;
        std::optional<std::vector<TournamentUser>> rows;
    };
    // get_leaderboard from `rangeFrom`; busy indicator without backdrop. The callback
    // gets the page of an accepted answer, absent otherwise; false when nothing was sent.
    bool GetLeaderboard(std::int32_t rangeFrom, std::function<void(std::optional<LeaderboardPage>)> callback);
    // change_avatar with the stored avatar; busy indicator with backdrop; `done` runs
    // whatever the answer (at once when nothing was sent).
    void ChangeAvatar(std::function<void()> done);
    // set_nick_name; accepted: userData.name = `name`. The completion gets the outcome.
    void SetNickName(const std::string& name, std::function<void(bool)> completion);
    // accept_tournament_reward for the held record's reward; busy indicator with backdrop;
    // accepted: three hints and the held reward marked claimed. Nothing is sent while a
    // claim is out or when the held record offers no reward (the completion gets false).
    void AcceptTournamentReward(std::function<void(bool)> completion);

    // The five levels of a run, taken from the held record when Play is pressed: absent
    // (and OnNetworkProblem raised) when no record or profile is held, fewer than five
    // rounds are named, or a named level does not exist.
    [[nodiscard]] std::optional<std::array<std::int32_t, kRounds>> TakeRunLevels();

    // Requests sent so far, by endpoint path (diagnostics and tests).
    [[nodiscard]] int SentCount(std::string_view path) const;

private:
    struct PendingReport {
        std::int32_t tournamentId = 0;
        std::int32_t userId = 0;
        std::int32_t score = 0;
    };

    void Send(std::string_view path, const nlohmann::ordered_json& fields,
              std::function<void(const tournament::TournamentAnswer&)> handler);
    void SendFinish(PendingReport report, std::function<void(FinishOutcome)> completion);
    void ApplyBestAndRank(const tournament::TournamentAnswer& answer);

    std::vector<std::function<void(bool)>> joinWaiters_;
    std::vector<std::function<void(bool)>> dataWaiters_;
    std::optional<PendingReport> pendingReport_;
    std::vector<std::pair<std::string, int>> sent_;
};
