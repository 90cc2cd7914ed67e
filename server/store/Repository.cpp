/*
 * Turns the records of the store into SQL and rows back into records. Each call works on the
 * Session it is given and neither begins nor commits a transaction, so grouping several calls into
 * one unit is up to the caller. Reads go through Query and the shared Read helpers, which pick
 * columns by position; writes go through Execute or Send with numbered placeholders. Several rules
 * live in the WHERE and ON CONFLICT clauses rather than in C++: a score can only improve, an entry
 * keeps its first join time, and a reward is accepted once. Integers are bound as 64-bit values
 * and flags as 0 or 1.
 */
#include "store/Repository.h"

#include <sstream>

namespace {

using I = std::int64_t;

// Maps an absent optional to monostate, which stands for SQL NULL among the bound values. An empty
// but present string is still bound as text, so the two cases stay distinct in the database.
SqlValue OptText(const std::optional<std::string>& text) {
    if (text) return *text;
    return std::monostate{};
}

// The order here is a contract: ReadPlayer reads these columns by index and InsertPlayer binds $1
// to $16 in the same order. Adding or moving a column means changing all three together.
constexpr const char* kPlayerColumns =
    "user_id, social_id, name, avatar, country, level, device_model, platform, device_os, os_version, "
    "language, "
    "bundle_id, app_version, hidden, created_at, updated_at";

// Expects a row selected with kPlayerColumns; index 0 is user_id and index 15 is updated_at.
PlayerRecord ReadPlayer(const SqlRow& row) {
    PlayerRecord p;
    p.userId = static_cast<std::int32_t>(row.Int(0));
    // NULL is kept apart from text, so a player without a social id gets an empty optional rather
    // than an empty string.
    if (!row.IsNull(1)) p.socialId = row.Text(1);
    p.name = row.Text(2);
    p.avatar = static_cast<std::int32_t>(row.Int(3));
    p.country = row.Text(4);
    p.level = static_cast<std::int32_t>(row.Int(5));
    p.deviceModel = row.Text(6);
    p.platform = row.Text(7);
    p.deviceOs = row.Text(8);
    p.osVersion = row.Text(9);
    p.language = row.Text(10);
    p.bundleId = row.Text(11);
    p.appVersion = row.Text(12);
    p.hidden = row.Int(13) != 0;
    p.createdAt = row.Int(14);
    p.updatedAt = row.Int(15);
    return p;
}

// Packs the levels into one text column, keeping their order: {3, 470, 925} becomes "3,470,925".
// An empty list gives an empty string, which SplitLevels turns back into an empty list.
std::string JoinLevels(const std::vector<std::int32_t>& levels) {
    std::string text;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(levels[i]);
    }
    return text;
}

// Reverses JoinLevels. Empty parts are skipped, so "12,,7" gives {12, 7}. A part that does not
// start with a number, or is out of int range, makes std::stoi throw, and the exception passes out
// through whichever tournament read called this.
std::vector<std::int32_t> SplitLevels(const std::string& text) {
    std::vector<std::int32_t> levels;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (!part.empty()) levels.push_back(std::stoi(part));
    }
    return levels;
}

// Relies on the first five columns being id, start, end, levels and closed, in that order. Further
// columns may follow, as the two counts in SummarizeTournaments do.
TournamentRecord ReadTournament(const SqlRow& row) {
    TournamentRecord t;
    t.tournamentId = static_cast<std::int32_t>(row.Int(0));
    t.startsAt = row.Int(1);
    t.endsAt = row.Int(2);
    t.levels = SplitLevels(row.Text(3));
    t.closed = row.Int(4) != 0;
    return t;
}

RewardRecord ReadReward(const SqlRow& row) {
    RewardRecord r;
    r.rewardId = static_cast<std::int32_t>(row.Int(0));
    r.userId = static_cast<std::int32_t>(row.Int(1));
    r.tournamentId = static_cast<std::int32_t>(row.Int(2));
    r.rank = static_cast<std::int32_t>(row.Int(3));
    r.createdAt = row.Int(4);
    // A NULL accepted_at leaves the optional empty, which marks a reward still waiting to be
    // accepted.
    if (!row.IsNull(5)) r.acceptedAt = row.Int(5);
    return r;
}

// Shared by the reward reads and InsertReward; ReadReward depends on this order by index.
constexpr const char* kRewardColumns =
    "reward_id, user_id, tournament_id, reward_rank, created_at, accepted_at";

}  // namespace

std::optional<PlayerRecord> Repository::FindPlayer(Session& s, std::int32_t userId) {
    const auto rows =
        s.Query(std::string("SELECT ") + kPlayerColumns + " FROM players WHERE user_id = $1", {I{userId}});
    if (rows.empty()) return std::nullopt;
    return ReadPlayer(rows[0]);
}

std::optional<std::int32_t> Repository::FindUserBySocial(Session& s, const std::string& socialId) {
    const auto rows = s.Query("SELECT user_id FROM players WHERE social_id = $1", {socialId});
    if (rows.empty()) return std::nullopt;
    return static_cast<std::int32_t>(rows[0].Int(0));
}

std::optional<std::int32_t> Repository::FindUserByDevice(Session& s, const std::string& deviceId) {
    const auto rows = s.Query("SELECT user_id FROM devices WHERE device_id = $1", {deviceId});
    if (rows.empty()) return std::nullopt;
    return static_cast<std::int32_t>(rows[0].Int(0));
}

// Lets a caller test an id before InsertPlayer, whose statement has no conflict clause and so does
// not quietly skip an id that is already there.
bool Repository::UserIdTaken(Session& s, std::int32_t userId) {
    return !s.Query("SELECT 1 FROM players WHERE user_id = $1", {I{userId}}).empty();
}

void Repository::InsertPlayer(Session& s, const PlayerRecord& p) {
    s.Execute(std::string("INSERT INTO players (") + kPlayerColumns +
                  ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
              {I{p.userId}, OptText(p.socialId), p.name, I{p.avatar}, p.country, I{p.level}, p.deviceModel,
               p.platform, p.deviceOs, p.osVersion, p.language, p.bundleId, p.appVersion, I{p.hidden ? 1 : 0},
               I{p.createdAt}, I{p.updatedAt}});
}

// Refreshes what a client reports about itself. The name, the hidden flag and created_at are left
// alone even though the record carries them; SetName and SetHidden change the first two.
void Repository::UpdatePlayerFacts(Session& s, const PlayerRecord& p) {
    // COALESCE keeps the stored social id when the record has none, so an update without one does
    // not unlink the account. A present value replaces the old one.
    s.Execute(
        "UPDATE players SET social_id = COALESCE($2, social_id), avatar = $3, country = $4, level = $5, "
        "device_model = $6, platform = $7, device_os = $8, os_version = $9, language = $10, bundle_id = $11, "
        "app_version = $12, updated_at = $13 WHERE user_id = $1",
        {I{p.userId}, OptText(p.socialId), I{p.avatar}, p.country, I{p.level}, p.deviceModel, p.platform,
         p.deviceOs, p.osVersion, p.language, p.bundleId, p.appVersion, I{p.updatedAt}});
}

// Binds the device to this user even if it belonged to another: the existing row is moved rather
// than duplicated, so FindUserByDevice gives the new owner afterwards.
void Repository::UpsertDevice(Session& s, const std::string& deviceId, std::int32_t userId,
                              std::int64_t now) {
    s.Execute(
        "INSERT INTO devices (device_id, user_id, last_seen) VALUES ($1, $2, $3) "
        "ON CONFLICT (device_id) DO UPDATE SET user_id = excluded.user_id, last_seen = excluded.last_seen",
        {deviceId, I{userId}, I{now}});
}

// Unlike UpsertDevice, this has no conflict clause, so the statement fails if the device is
// already bound instead of taking it over from its user.
void Repository::InsertDevice(Session& s, const std::string& deviceId, std::int32_t userId,
                              std::int64_t now) {
    s.Execute("INSERT INTO devices (device_id, user_id, last_seen) VALUES ($1, $2, $3)",
              {deviceId, I{userId}, I{now}});
}

std::int64_t Repository::SetName(Session& s, std::int32_t userId, const std::string& name, std::int64_t now) {
    return s.Execute("UPDATE players SET name = $2, updated_at = $3 WHERE user_id = $1",
                     {I{userId}, name, I{now}});
}

std::int64_t Repository::SetAvatar(Session& s, std::int32_t userId, std::int32_t avatar, std::int64_t now) {
    return s.Execute("UPDATE players SET avatar = $2, updated_at = $3 WHERE user_id = $1",
                     {I{userId}, I{avatar}, I{now}});
}

std::int64_t Repository::SetHidden(Session& s, std::int32_t userId, bool hidden, std::int64_t now) {
    return s.Execute("UPDATE players SET hidden = $2, updated_at = $3 WHERE user_id = $1",
                     {I{userId}, I{hidden ? 1 : 0}, I{now}});
}

std::vector<std::string> Repository::DevicesOf(Session& s, std::int32_t userId) {
    std::vector<std::string> devices;
    for (const auto& row :
         s.Query("SELECT device_id FROM devices WHERE user_id = $1 ORDER BY device_id", {I{userId}})) {
        devices.push_back(row.Text(0));
    }
    return devices;
}

void Repository::InsertTournament(Session& s, const TournamentRecord& t) {
    s.Execute(
        "INSERT INTO tournaments (tournament_id, starts_at, ends_at, levels, closed) VALUES ($1, $2, $3, $4, "
        "$5)",
        {I{t.tournamentId}, I{t.startsAt}, I{t.endsAt}, JoinLevels(t.levels), I{t.closed ? 1 : 0}});
}

std::vector<TournamentRecord> Repository::LoadTournaments(Session& s) {
    std::vector<TournamentRecord> list;
    for (const auto& row : s.Query("SELECT tournament_id, starts_at, ends_at, levels, closed FROM "
                                   "tournaments ORDER BY tournament_id",
                                   {})) {
        list.push_back(ReadTournament(row));
    }
    return list;
}

std::optional<TournamentRecord> Repository::FindTournament(Session& s, std::int32_t tournamentId) {
    const auto rows = s.Query(
        "SELECT tournament_id, starts_at, ends_at, levels, closed FROM tournaments WHERE tournament_id = $1",
        {I{tournamentId}});
    if (rows.empty()) return std::nullopt;
    return ReadTournament(rows[0]);
}

// Can only bring the end forward. With ends_at at 2000, a call with 1500 changes the row, while
// 2000 or 2500 matches nothing and leaves it as it was.
std::int64_t Repository::EndTournamentAt(Session& s, std::int32_t tournamentId, std::int64_t endsAt) {
    return s.Execute("UPDATE tournaments SET ends_at = $2 WHERE tournament_id = $1 AND ends_at > $2",
                     {I{tournamentId}, I{endsAt}});
}

// The closed = 0 condition makes the change happen once: a repeated call, or one for an unknown
// id, matches no row.
std::int64_t Repository::CloseTournament(Session& s, std::int32_t tournamentId) {
    return s.Execute("UPDATE tournaments SET closed = 1 WHERE tournament_id = $1 AND closed = 0",
                     {I{tournamentId}});
}

// Counts with subqueries instead of joins, so a tournament without entries is still listed, with
// zeros. The second count takes just the entries that have a score.
std::vector<TournamentSummary> Repository::SummarizeTournaments(Session& s) {
    std::vector<TournamentSummary> list;
    const auto rows = s.Query(
        "SELECT t.tournament_id, t.starts_at, t.ends_at, t.levels, t.closed, "
        "(SELECT COUNT(*) FROM entries e WHERE e.tournament_id = t.tournament_id), "
        "(SELECT COUNT(*) FROM entries e WHERE e.tournament_id = t.tournament_id AND e.best_score IS NOT "
        "NULL) "
        "FROM tournaments t ORDER BY t.tournament_id",
        {});
    for (const auto& row : rows) {
        // ReadTournament uses columns 0 to 4, which leaves the counts at 5 and 6.
        list.push_back(TournamentSummary{ReadTournament(row), row.Int(5), row.Int(6)});
    }
    return list;
}

// May be repeated: an existing entry is left untouched, so its first joined_at and any score it
// holds survive a second join.
void Repository::EnsureEntry(Session& s, std::int32_t tournamentId, std::int32_t userId,
                             std::int64_t joinedAt) {
    s.Execute(
        "INSERT INTO entries (tournament_id, user_id, joined_at) VALUES ($1, $2, $3) "
        "ON CONFLICT (tournament_id, user_id) DO NOTHING",
        {I{tournamentId}, I{userId}, I{joinedAt}});
}

namespace {

// Lower scores are better, and the comparison is made inside the statement, so no earlier read is
// needed. With 4500 stored, an offer of 4200 replaces score and time; another 4500 changes
// nothing, so reached_at stays the moment that score was first reached. NULL means no result yet
// and accepts any score. A missing entry is not created, so EnsureEntry has to come first.
constexpr const char* kOfferScore =
    "UPDATE entries SET best_score = $3, reached_at = $4 WHERE tournament_id = $1 AND user_id = $2 "
    "AND (best_score IS NULL OR best_score > $3)";

}  // namespace

std::int64_t Repository::OfferScore(Session& s, std::int32_t tournamentId, std::int32_t userId,
                                    std::int32_t score, std::int64_t reachedAt) {
    return s.Execute(kOfferScore, {I{tournamentId}, I{userId}, I{score}, I{reachedAt}});
}

// Applies the same rule as OfferScore but hands the statement to Send and returns nothing, so a
// caller does not learn from this call whether the score was an improvement.
void Repository::SendScoreOffer(Session& s, std::int32_t tournamentId, std::int32_t userId,
                                std::int32_t score, std::int64_t reachedAt) {
    s.Send(kOfferScore, {I{tournamentId}, I{userId}, I{score}, I{reachedAt}});
}

// Reads one batch in user id order, continuing after a key instead of using an offset. The caller
// passes the last user id of the previous batch: for ids 5, 9 and 12 with a limit of 2, starting
// from 0 gives 5 and 9, then starting from 9 gives 12. The first call needs a value below the
// smallest id.
std::vector<StandingRecord> Repository::LoadStandings(Session& s, std::int32_t tournamentId,
                                                      std::int32_t afterUserId, std::int32_t limit) {
    std::vector<StandingRecord> list;
    // The bound on p.user_id too lets a merge join start both scans at the key.
    const auto rows = s.Query(
        "SELECT e.user_id, e.joined_at, e.best_score, e.reached_at, p.name, p.country, p.avatar, p.hidden "
        "FROM entries e JOIN players p ON p.user_id = e.user_id "
        "WHERE e.tournament_id = $1 AND e.user_id > $2 AND p.user_id > $2 ORDER BY e.user_id LIMIT $3",
        {I{tournamentId}, I{afterUserId}, I{limit}});
    list.reserve(rows.size());
    for (const auto& row : rows) {
        StandingRecord r;
        r.entry.tournamentId = tournamentId;
        r.entry.userId = static_cast<std::int32_t>(row.Int(0));
        r.entry.joinedAt = row.Int(1);
        r.entry.bestScore = static_cast<std::int32_t>(row.Int(2));
        r.entry.reachedAt = row.Int(3);
        r.name = row.Text(4);
        r.country = row.Text(5);
        r.avatar = static_cast<std::int32_t>(row.Int(6));
        r.hidden = row.Int(7) != 0;
        list.push_back(std::move(r));
    }
    return list;
}

// Single-player counterpart of LoadStandings. Its column list omits user_id, so each index is one
// lower than there. The inner join means an empty result when either the entry or the player row
// is absent.
std::optional<StandingRecord> Repository::FindStanding(Session& s, std::int32_t tournamentId,
                                                      std::int32_t userId) {
    const auto rows = s.Query(
        "SELECT e.joined_at, e.best_score, e.reached_at, p.name, p.country, p.avatar, p.hidden "
        "FROM entries e JOIN players p ON p.user_id = e.user_id WHERE e.tournament_id = $1 AND e.user_id = $2",
        {I{tournamentId}, I{userId}});
    if (rows.empty()) return std::nullopt;
    const SqlRow& row = rows[0];
    StandingRecord r;
    r.entry = EntryRecord{tournamentId, userId, row.Int(0), static_cast<std::int32_t>(row.Int(1)), row.Int(2)};
    r.name = row.Text(3);
    r.country = row.Text(4);
    r.avatar = static_cast<std::int32_t>(row.Int(5));
    r.hidden = row.Int(6) != 0;
    return r;
}

std::vector<EntryRecord> Repository::EntriesOf(Session& s, std::int32_t userId) {
    std::vector<EntryRecord> list;
    for (const auto& row :
         s.Query("SELECT tournament_id, joined_at, best_score, reached_at FROM entries WHERE user_id = $1 "
                 "ORDER BY tournament_id",
                 {I{userId}})) {
        list.push_back(EntryRecord{static_cast<std::int32_t>(row.Int(0)), userId, row.Int(1),
                                   static_cast<std::int32_t>(row.Int(2)), row.Int(3)});
    }
    return list;
}

// Granting again for the same player and tournament is a no-op that keeps the first reward and its
// id. New rewards start unaccepted: NULL is written whatever the record's acceptedAt holds.
void Repository::InsertReward(Session& s, const RewardRecord& r) {
    s.Execute(std::string("INSERT INTO rewards (") + kRewardColumns +
                  ") VALUES ($1, $2, $3, $4, $5, NULL) ON CONFLICT (tournament_id, user_id) DO NOTHING",
              {I{r.rewardId}, I{r.userId}, I{r.tournamentId}, I{r.rank}, I{r.createdAt}});
}

// Gives the oldest unaccepted reward. The tie-break on reward_id makes the choice stable when
// several share a creation time, so the same reward comes back until AcceptReward marks it.
std::optional<RewardRecord> Repository::PendingReward(Session& s, std::int32_t userId) {
    const auto rows = s.Query(std::string("SELECT ") + kRewardColumns +
                                  " FROM rewards WHERE user_id = $1 AND accepted_at IS NULL "
                                  "ORDER BY created_at, reward_id LIMIT 1",
                              {I{userId}});
    if (rows.empty()) return std::nullopt;
    return ReadReward(rows[0]);
}

std::optional<RewardRecord> Repository::FindReward(Session& s, std::int32_t rewardId) {
    const auto rows = s.Query(std::string("SELECT ") + kRewardColumns + " FROM rewards WHERE reward_id = $1",
                              {I{rewardId}});
    if (rows.empty()) return std::nullopt;
    return ReadReward(rows[0]);
}

bool Repository::RewardIdTaken(Session& s, std::int32_t rewardId) {
    return !s.Query("SELECT 1 FROM rewards WHERE reward_id = $1", {I{rewardId}}).empty();
}

// Matching on user_id stops a player from accepting someone else's reward, and the NULL check
// keeps the first acceptance time when the request is repeated.
std::int64_t Repository::AcceptReward(Session& s, std::int32_t rewardId, std::int32_t userId,
                                      std::int64_t now) {
    return s.Execute(
        "UPDATE rewards SET accepted_at = $3 WHERE reward_id = $1 AND user_id = $2 AND accepted_at IS NULL",
        {I{rewardId}, I{userId}, I{now}});
}

std::vector<RewardRecord> Repository::RewardsOf(Session& s, std::int32_t userId) {
    std::vector<RewardRecord> list;
    for (const auto& row : s.Query(
             std::string("SELECT ") + kRewardColumns + " FROM rewards WHERE user_id = $1 ORDER BY created_at",
             {I{userId}})) {
        list.push_back(ReadReward(row));
    }
    return list;
}

// Numbers the new line one past the highest id in the log. MAX without GROUP BY yields one row
// even on an empty table, so the first line gets 1. The casts give the placeholders definite
// types, since they stand in a SELECT list.
void Repository::AddChange(Session& s, const std::string& kind, std::int64_t subject, std::int64_t now) {
    s.Execute(
        "INSERT INTO admin_changes (change_id, kind, subject, made_at) "
        "SELECT COALESCE(MAX(change_id), 0) + 1, CAST($1 AS TEXT), CAST($2 AS BIGINT), CAST($3 AS BIGINT) "
        "FROM admin_changes",
        {kind, I{subject}, I{now}});
}

// Ascending order lets the caller apply changes as they were numbered and keep the last id as the
// starting point for its next call. The bound is exclusive, so that line is not read twice.
std::vector<AdminChange> Repository::ChangesAfter(Session& s, std::int64_t changeId) {
    std::vector<AdminChange> list;
    for (const auto& row :
         s.Query("SELECT change_id, kind, subject FROM admin_changes WHERE change_id > $1 ORDER BY change_id",
                 {I{changeId}})) {
        list.push_back(AdminChange{row.Int(0), row.Text(1), row.Int(2)});
    }
    return list;
}

// Gives 0 for an empty log, a value that makes ChangesAfter return everything from the first line
// on.
std::int64_t Repository::LastChangeId(Session& s) {
    const auto rows = s.Query("SELECT COALESCE(MAX(change_id), 0) FROM admin_changes", {});
    return rows.empty() ? 0 : rows[0].Int(0);
}
