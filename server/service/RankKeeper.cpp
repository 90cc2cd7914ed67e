/*
 * Keeps the rank sets in Redis in line with the database, which is the source for every rebuild
 * and repair. A round, started by the background loop or by a direct call, checks each live
 * tournament: a ready set gets its pending offers repaired, an unusable one is rebuilt in batches
 * under a lock shared through Redis. roundMutex_ lets one round run at a time and guards retired_,
 * storesMutex_ guards the map of stores, and wakeMutex_ guards the flags that wake or stop the
 * loop.
 */
#include "service/RankKeeper.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "db/Session.h"
#include "service/RandomIds.h"
#include "store/Repository.h"

namespace {

// Given when the rebuild lock is taken and again after each batch, so it has to outlast one batch,
// not the whole rebuild.
constexpr std::int64_t kLockMs = 30000;

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What identifies a tournament's set: a set left by another database under the same
// prefix (or by an older tournament of that id) does not match and is rebuilt.
std::string Fingerprint(const TournamentRecord& tournament) {
    // Start time 1000 with levels 3 and 5 gives "1000,3,5", so a change to either makes the old
    // set count as foreign.
    std::string text = std::to_string(tournament.startsAt);
    for (const auto level : tournament.levels) text += "," + std::to_string(level);
    return text;
}

// Words for the rebuild log line. CheckLocked does not rebuild for Ready or Building, so the empty
// default is not logged.
const char* Describe(RedisRankStore::State state) {
    switch (state) {
        case RedisRankStore::State::Missing:
            return "absent, foreign or of another shape";
        case RedisRankStore::State::Stale:
            return "built on another Redis process (restart or failover)";
        case RedisRankStore::State::Orphaned:
            return "left half rebuilt";
        default:
            return "";
    }
}

}  // namespace

// Starts no thread; Start does. The token, two random ids, tells this keeper's hold on the rebuild
// lock from another server's.
RankKeeper::RankKeeper(RedisClient& redis, SessionPool& reads, std::string prefix, std::int32_t batch,
                       LiveTournaments live, std::int64_t periodMs, RedisReplicas* replicas)
    : redis_(redis),
      reads_(reads),
      prefix_(std::move(prefix)),
      batch_(batch),
      live_(std::move(live)),
      periodMs_(periodMs),
      replicas_(replicas),
      token_(std::to_string(RandomIds::NextId()) + "." + std::to_string(RandomIds::NextId())) {}

RankKeeper::~RankKeeper() { Stop(); }

// Makes the store on first request and hands out the same one afterwards, so its start time and
// fingerprint are those of the record first seen for that id.
std::shared_ptr<RedisRankStore> RankKeeper::StoreFor(const TournamentRecord& tournament) {
    std::lock_guard lock(storesMutex_);
    auto& store = stores_[tournament.tournamentId];
    if (!store) {
        store = std::make_shared<RedisRankStore>(redis_, prefix_, tournament.tournamentId,
                                                 tournament.startsAt, Fingerprint(tournament), replicas_);
    }
    return store;
}

bool RankKeeper::CheckAll() {
    std::lock_guard round(roundMutex_);
    bool allReady = true;
    try {
        const std::string runId = redis_.RunId();
        const auto live = live_();
        // CheckLocked stands on the left so that it runs for each tournament; the other way round,
        // one that is not ready would make && skip the rest.
        for (const auto& tournament : live) allReady = CheckLocked(tournament, runId) && allReady;
        RetireOld(live);
        ReportSuccess();
    } catch (const RedisError& error) {
        ReportFailure(error.what());
        return false;
    } catch (const std::exception& error) {
        spdlog::warn("ranks: the check of the shared ranks failed, retried: {}", error.what());
        return false;
    }
    return allReady;
}

// The same check for a single tournament, without retiring old sets. False means not ready or
// failed; neither RedisError nor another standard exception from the check leaves it.
bool RankKeeper::CheckOne(const TournamentRecord& tournament) {
    std::lock_guard round(roundMutex_);
    try {
        const bool ready = CheckLocked(tournament, redis_.RunId());
        ReportSuccess();
        return ready;
    } catch (const RedisError& error) {
        ReportFailure(error.what());
    } catch (const std::exception& error) {
        spdlog::warn("ranks: the check of tournament {}'s shared ranks failed, retried: {}",
                     tournament.tournamentId, error.what());
    }
    return false;
}

void RankKeeper::RetireOld(const std::vector<TournamentRecord>& live) {
    std::vector<std::shared_ptr<RedisRankStore>> old;
    {
        // Held only to collect the stores. The Redis calls come after it is released, so StoreFor
        // does not wait on them.
        std::lock_guard lock(storesMutex_);
        for (const auto& [id, store] : stores_) {
            const bool isLive = std::any_of(live.begin(), live.end(), [id = id](const TournamentRecord& t) {
                return t.tournamentId == id;
            });
            if (!isLive && !retired_[id]) old.push_back(store);
        }
    }
    for (const auto& store : old) {
        store->ExpireIn(kRetiredKeepMs);
        // Marked only once ExpireIn has returned: if it throws, the next round tries this set
        // again, and once marked its expiry is not pushed back every round.
        retired_[store->TournamentId()] = true;
    }
}

// Callers hold roundMutex_. A set that is being built is left alone and reported as not ready.
bool RankKeeper::CheckLocked(const TournamentRecord& tournament, const std::string& runId) {
    const auto store = StoreFor(tournament);
    retired_[tournament.tournamentId] = false;  // a rebuilt old set is retired again later
    auto state = store->Check(runId);
    if (state == RedisRankStore::State::Ready) {
        RepairPending(tournament, *store);
    } else if (state != RedisRankStore::State::Building) {
        Rebuild(tournament, *store, runId, Describe(state));
        // Asked again because Rebuild may have returned without the lock, or without finishing.
        state = store->Check(runId);
    }
    return state == RedisRankStore::State::Ready;
}

void RankKeeper::Rebuild(const TournamentRecord& tournament, RedisRankStore& store, const std::string& runId,
                         const char* reason) {
    if (!store.TryLock(token_, kLockMs)) return;  // another server rebuilds it
    // A steady clock, so that a change of the system time does not distort the measured duration.
    const auto started = std::chrono::steady_clock::now();
    spdlog::info("ranks of tournament {} in Redis are {}: rebuilding them from the database",
                 tournament.tournamentId, reason);
    try {
        store.BeginRebuild(runId);
        std::int64_t ranked = 0;
        // The paging mark: each batch continues after the last user id of the one before. With a
        // batch size of 500, 1200 rows are read as 500, 500 and 200.
        std::int32_t after = 0;
        for (;;) {
            const auto rows = reads_.With([&](Session& s) {
                return Repository::LoadStandings(s, tournament.tournamentId, after, batch_);
            });
            std::vector<RankEntry> entries;
            entries.reserve(rows.size());
            for (const auto& row : rows) {
                // The same rule as in MemoryStandings::Rebuild: only visible players with a score
                // are ranked.
                if (row.entry.bestScore > 0 && !row.hidden) {
                    entries.push_back(RankEntry{row.entry.userId, row.entry.bestScore, row.entry.reachedAt});
                }
            }
            store.AddBatch(entries);
            store.RefreshLock(token_, kLockMs);
            ranked += static_cast<std::int64_t>(entries.size());
            // Compares the rows read, not the entries kept, since hidden or scoreless rows would
            // otherwise end the rebuild early. With 1000 rows and batches of 500, a third, empty
            // page ends it here, before back() is called on it. The batch size must be at least 1.
            if (static_cast<std::int32_t>(rows.size()) < batch_) break;
            after = rows.back().entry.userId;
        }
        const bool finished = store.FinishRebuild();
        store.Unlock(token_);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        lastRebuildMs_ = ms;
        ++rebuilds_;
        if (finished) {
            spdlog::info("ranks of tournament {} rebuilt in Redis from the database: {} ranked in {} ms",
                         tournament.tournamentId, ranked, ms);
        }
    } catch (...) {
        // Let another round (here or on another server) start over at once.
        try {
            // A failure to unlock is swallowed so that the error that stopped the rebuild is the
            // one that reaches the caller.
            store.Unlock(token_);
        } catch (const std::exception&) {
        }
        throw;
    }
}

// Settles offers still marked pending past the age limit. The score is read again from the
// database, so what is offered is the saved best; a player with no row, no score or a hidden row
// just has the mark dropped.
void RankKeeper::RepairPending(const TournamentRecord& tournament, RedisRankStore& store) {
    for (const auto& [kind, subject] : store.DuePending(WallMs() - kPendingAgeMs, 1000)) {
        const auto& [userId, mark] = subject;
        const auto row = reads_.With(
            [&](Session& s) { return Repository::FindStanding(s, tournament.tournamentId, userId); });
        if (row && row->entry.bestScore > 0 && !row->hidden) {
            store.Offer(RankEntry{userId, row->entry.bestScore, row->entry.reachedAt}, mark);
            spdlog::info("ranks of tournament {}: repaired player {}'s best {} from the database",
                         tournament.tournamentId, userId, row->entry.bestScore);
        } else {
            store.DropPending(mark);
        }
    }
}

void RankKeeper::Start() {
    // A second call does nothing while the thread exists. The stop flag is not cleared, so a
    // thread started after Stop would leave its loop at once.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Loop(); });
}

void RankKeeper::Stop() {
    {
        // Set under the mutex so that the loop cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a round in progress to end, so it must not be called from the loop's own thread.
    // Without a thread, or on a second call, there is nothing to join.
    if (thread_.joinable()) thread_.join();
}

// Asks for a round before the period is over. Several calls before the loop wakes lead to one
// round.
void RankKeeper::Nudge() {
    {
        std::lock_guard lock(wakeMutex_);
        nudged_ = true;
    }
    wake_.notify_all();
}

void RankKeeper::Loop() {
    std::unique_lock lock(wakeMutex_);
    while (!stopping_) {
        // The wait comes first, so the first round runs after one period or a nudge, not at start.
        // A timeout and a nudge both lead on to the check.
        wake_.wait_for(lock, std::chrono::milliseconds(periodMs_), [&] { return stopping_ || nudged_; });
        if (stopping_) break;
        // Cleared before the round: a nudge that arrives during it stays set and starts another at
        // once.
        nudged_ = false;
        // Released for the round, so that Stop and Nudge can set their flags while Redis and the
        // database are being asked.
        lock.unlock();
        CheckAll();
        lock.lock();
    }
}

void RankKeeper::ReportFailure(const std::string& what) {
    // The exchange returns the former state, so an outage is logged once, when it begins, and not
    // every round.
    if (healthy_.exchange(false)) {
        spdlog::error("ranks: Redis at {} cannot be used, rank reads are refused until it is back: {}",
                      redis_.Url().Describe(), what);
    }
}

void RankKeeper::ReportSuccess() {
    if (!healthy_.exchange(true)) spdlog::warn("ranks: Redis at {} answers again", redis_.Url().Describe());
}
