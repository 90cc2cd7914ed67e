/*
 * Runs one operator command against the database and reports through the two streams. Each command
 * first checks the schema version and then works on another session; the reading commands print
 * what Repository returns, while the writing ones change a row and add the change record in one
 * transaction. Their result is printed after the commit, so a failed transaction reports no
 * success. A refusal returns 1 and success returns 0; database errors reach the caller as
 * exceptions.
 */
#include "app/AdminCommand.h"

#include <fmt/format.h>

#include <ctime>

#include "db/Database.h"
#include "db/Migrator.h"
#include "service/NameRules.h"
#include "store/Repository.h"

namespace {

// Whole seconds in UTC: the division drops the milliseconds, so 1700000000999 prints as
// "2023-11-14 22:13:20Z". gmtime_r fills the local tm, so no static buffer is shared between
// threads.
std::string FormatTime(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &tm);
    return text;
}

// Runs fn in one transaction on a fresh session.
template <typename Fn>
void InTransaction(Database& database, Fn&& fn) {
    auto session = database.Connect();
    // SQLite's IMMEDIATE takes the write lock at the start; a plain BEGIN would take it at the
    // first write, where a transaction that has already read can be refused because another
    // process wrote in between.
    session->Script(database.GetKind() == Database::Kind::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        fn(*session);
        session->Script("COMMIT");
    } catch (...) {
        // A failing ROLLBACK, for instance on a lost connection, is swallowed so that the caller
        // sees the first error and not this one.
        try {
            session->Script("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

AdminCommand::AdminCommand(Database& database, const Clock& clock, std::ostream& out, std::ostream& err)
    : database_(database), clock_(clock), out_(out), err_(err) {}

bool AdminCommand::SchemaReady() {
    auto session = database_.Connect();
    const int version = Migrator::CurrentVersion(*session);
    // Takes the last built-in migration as the newest, so that list must stay in ascending order.
    // A database with a higher version than this passes too.
    const int wanted = Migrator::BuiltIn().empty() ? 0 : Migrator::BuiltIn().back().version;
    if (version >= wanted) return true;
    err_ << "database " << database_.Describe() << " has schema version " << version
         << ", this program needs " << wanted << ": start quillmere-server on it once to migrate\n";
    return false;
}

int AdminCommand::ListTournaments() {
    if (!SchemaReady()) return 1;
    auto session = database_.Connect();
    const auto list = Repository::SummarizeTournaments(*session);
    const std::int64_t now = clock_.NowMs();
    out_ << fmt::format("{:>6}  {:<21} {:<21} {:<8} {:>8} {:>8}  {}\n", "id", "starts", "ends", "state",
                        "entries", "ranked", "levels");
    for (const auto& item : list) {
        const auto& t = item.tournament;
        // The closed flag wins over the clock. Otherwise a tournament from 1000 to 2000 is "next"
        // at 999, "running" from 1000 to 1999 and "ended" from 2000 until it is closed.
        const char* state =
            t.closed ? "closed" : (now < t.endsAt ? (now >= t.startsAt ? "running" : "next") : "ended");
        std::string levels;
        for (std::size_t i = 0; i < t.levels.size(); ++i)
            levels += (i ? "," : "") + std::to_string(t.levels[i]);
        out_ << fmt::format("{:>6}  {:<21} {:<21} {:<8} {:>8} {:>8}  {}\n", t.tournamentId,
                            FormatTime(t.startsAt), FormatTime(t.endsAt), state, item.entries, item.ranked,
                            levels);
    }
    if (list.empty()) out_ << "no tournaments yet\n";
    return 0;
}

int AdminCommand::ShowPlayer(std::int32_t userId) {
    if (!SchemaReady()) return 1;
    auto session = database_.Connect();
    const auto player = Repository::FindPlayer(*session, userId);
    if (!player) {
        err_ << "no player " << userId << "\n";
        return 1;
    }
    out_ << fmt::format(
        "player {}\n  name     {}\n  avatar   {}\n  country  {}\n  level    {}\n  social   {}\n"
        "  hidden   {}\n  device   {} / {} / {} {} / {} / {} {}\n  created  {}\n  updated  {}\n",
        player->userId, player->name, player->avatar, player->country, player->level,
        player->socialId.value_or("-"), player->hidden ? "yes" : "no", player->deviceModel, player->platform,
        player->deviceOs, player->osVersion, player->language, player->bundleId, player->appVersion,
        FormatTime(player->createdAt), FormatTime(player->updatedAt));
    for (const auto& device : Repository::DevicesOf(*session, userId))
        out_ << "  device id " << device << "\n";
    for (const auto& entry : Repository::EntriesOf(*session, userId)) {
        out_ << fmt::format("  tournament {}: joined {}, best {}\n", entry.tournamentId,
                            FormatTime(entry.joinedAt),
                            entry.bestScore > 0 ? std::to_string(entry.bestScore) : std::string("-"));
    }
    for (const auto& reward : Repository::RewardsOf(*session, userId)) {
        out_ << fmt::format(
            "  reward {} for rank {} in tournament {}: {}\n", reward.rewardId, reward.rank,
            reward.tournamentId,
            reward.acceptedAt ? "accepted " + FormatTime(*reward.acceptedAt) : std::string("pending"));
    }
    return 0;
}

int AdminCommand::EndTournament() {
    if (!SchemaReady()) return 1;
    const std::int64_t now = clock_.NowMs();
    std::int32_t ended = 0;
    InTransaction(database_, [&](Session& s) {
        for (const auto& t : Repository::LoadTournaments(s)) {
            if (!t.closed && t.startsAt <= now && now < t.endsAt) {
                // The change record is written only when exactly one row was updated, and in the
                // same transaction, so the server sees both or neither. ended stays 0 when nothing
                // matched, which is the mark for the refusal below.
                if (Repository::EndTournamentAt(s, t.tournamentId, now) == 1) {
                    Repository::AddChange(s, "tournament", t.tournamentId, now);
                    ended = t.tournamentId;
                }
            }
        }
    });
    if (ended == 0) {
        err_ << "no tournament is running\n";
        return 1;
    }
    out_ << "tournament " << ended << " ended at " << FormatTime(now)
         << "; the server starts the next one and grants rewards after the grace period\n";
    return 0;
}

int AdminCommand::RenamePlayer(std::int32_t userId, const std::string& name) {
    if (!SchemaReady()) return 1;
    const auto checked = NameRules::Check(name);
    if (const auto* refusal = std::get_if<NameRules::Refusal>(&checked)) {
        err_ << "name refused: " << refusal->reason << "\n";
        return 1;
    }
    std::int64_t changed = 0;
    const std::int64_t now = clock_.NowMs();
    InTransaction(database_, [&](Session& s) {
        // Stores the text that the check returned, not the argument as typed. With no such player
        // the count is 0, no change record is added and the empty transaction still commits.
        changed = Repository::SetName(s, userId, std::get<std::string>(checked), now);
        if (changed) Repository::AddChange(s, "player", userId, now);
    });
    if (!changed) {
        err_ << "no player " << userId << "\n";
        return 1;
    }
    out_ << "player " << userId << " renamed to " << std::get<std::string>(checked) << "\n";
    return 0;
}

int AdminCommand::HidePlayer(std::int32_t userId, bool hidden) {
    if (!SchemaReady()) return 1;
    std::int64_t changed = 0;
    const std::int64_t now = clock_.NowMs();
    InTransaction(database_, [&](Session& s) {
        // As with a rename, the count of changed rows decides both the change record and the exit
        // code.
        changed = Repository::SetHidden(s, userId, hidden, now);
        if (changed) Repository::AddChange(s, "player", userId, now);
    });
    if (!changed) {
        err_ << "no player " << userId << "\n";
        return 1;
    }
    out_ << "player " << userId << (hidden ? " hidden" : " shown again") << "\n";
    return 0;
}
