#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/Session.h"
#include "store/Records.h"

// Every SQL statement of the server, one function each, on a caller's session. No rule
// lives here: the service decides, the repository reads and writes. All parameters are
// bound. Throws DbError.
class Repository {
public:
    // Players and devices.
    [[nodiscard]] static std::optional<PlayerRecord> FindPlayer(Session& s, std::int32_t userId);
    [[nodiscard]] static std::optional<std::int32_t> FindUserBySocial(Session& s,
                                                                      const std::string& socialId);
    [[nodiscard]] static std::optional<std::int32_t> FindUserByDevice(Session& s,
                                                                      const std::string& deviceId);
    [[nodiscard]] static bool UserIdTaken(Session& s, std::int32_t userId);
    static void InsertPlayer(Session& s, const PlayerRecord& player);
    // Level, country, avatar, device facts, social id and updated_at of an existing player.
    static void UpdatePlayerFacts(Session& s, const PlayerRecord& player);
    static void UpsertDevice(Session& s, const std::string& deviceId, std::int32_t userId, std::int64_t now);
    // Records a device that no player had; a constraint DbError when one has it by now.
    static void InsertDevice(Session& s, const std::string& deviceId, std::int32_t userId, std::int64_t now);
    static std::int64_t SetName(Session& s, std::int32_t userId, const std::string& name, std::int64_t now);
    static std::int64_t SetAvatar(Session& s, std::int32_t userId, std::int32_t avatar, std::int64_t now);
    static std::int64_t SetHidden(Session& s, std::int32_t userId, bool hidden, std::int64_t now);
    [[nodiscard]] static std::vector<std::string> DevicesOf(Session& s, std::int32_t userId);

    // Tournaments.
    static void InsertTournament(Session& s, const TournamentRecord& tournament);
    [[nodiscard]] static std::vector<TournamentRecord> LoadTournaments(Session& s);
    [[nodiscard]] static std::optional<TournamentRecord> FindTournament(Session& s,
                                                                        std::int32_t tournamentId);
    static std::int64_t EndTournamentAt(Session& s, std::int32_t tournamentId, std::int64_t endsAt);
    // Closes the tournament unless it is closed; returns 1 when this call closed it.
    static std::int64_t CloseTournament(Session& s, std::int32_t tournamentId);
    [[nodiscard]] static std::vector<TournamentSummary> SummarizeTournaments(Session& s);

    // Entries.
    static void EnsureEntry(Session& s, std::int32_t tournamentId, std::int32_t userId,
                            std::int64_t joinedAt);
    // Stores the score when it beats the held one; returns 1 when it did.
    static std::int64_t OfferScore(Session& s, std::int32_t tournamentId, std::int32_t userId,
                                   std::int32_t score, std::int64_t reachedAt);
    // The same offer sent without waiting for its answer (Session::Send): a write batch's
    // offers then reach PostgreSQL in one round trip; a failure surfaces at the next Sync.
    static void SendScoreOffer(Session& s, std::int32_t tournamentId, std::int32_t userId,
                               std::int32_t score, std::int64_t reachedAt);
    // Up to `limit` entries of the tournament with userId > afterUserId, by userId.
    [[nodiscard]] static std::vector<StandingRecord> LoadStandings(Session& s, std::int32_t tournamentId,
                                                                   std::int32_t afterUserId,
                                                                   std::int32_t limit);
    [[nodiscard]] static std::vector<EntryRecord> EntriesOf(Session& s, std::int32_t userId);
    // One entry with the player's public row data, or none.
    [[nodiscard]] static std::optional<StandingRecord> FindStanding(Session& s, std::int32_t tournamentId,
                                                                    std::int32_t userId);

    // Rewards.
    static void InsertReward(Session& s, const RewardRecord& reward);
    [[nodiscard]] static std::optional<RewardRecord> PendingReward(Session& s, std::int32_t userId);
    [[nodiscard]] static std::optional<RewardRecord> FindReward(Session& s, std::int32_t rewardId);
    [[nodiscard]] static bool RewardIdTaken(Session& s, std::int32_t rewardId);
    static std::int64_t AcceptReward(Session& s, std::int32_t rewardId, std::int32_t userId,
                                     std::int64_t now);
    [[nodiscard]] static std::vector<RewardRecord> RewardsOf(Session& s, std::int32_t userId);

    // Admin change log.
    static void AddChange(Session& s, const std::string& kind, std::int64_t subject, std::int64_t now);
    [[nodiscard]] static std::vector<AdminChange> ChangesAfter(Session& s, std::int64_t changeId);
    [[nodiscard]] static std::int64_t LastChangeId(Session& s);
};
