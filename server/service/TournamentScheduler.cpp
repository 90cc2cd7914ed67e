/*
 * Works out which tournament runs at a given moment and creates the next one once the newest has
 * ended. The map is ordered by id, so its last element is the newest tournament, and that one
 * alone decides whether a new one is needed. Load fills the map, Current extends it, and
 * MarkClosed and Reload keep single records up to date. The map is guarded by one shared mutex,
 * and callers receive copies of records, so they can go on using them after the lock is released.
 */
#include "service/TournamentScheduler.h"

#include <algorithm>
#include <set>

#include "service/RandomIds.h"
#include "store/Repository.h"

TournamentScheduler::TournamentScheduler(const TournamentSettings& settings, SessionPool& reads,
                                         WriteQueue& writes)
    : settings_(settings), reads_(reads), writes_(writes) {}

void TournamentScheduler::Load() {
    // The query runs before the lock is taken, so readers of the old calendar do not wait for the
    // database.
    auto list = reads_.With([](Session& s) { return Repository::LoadTournaments(s); });
    std::lock_guard lock(mutex_);
    tournaments_.clear();
    for (auto& t : list) tournaments_[t.tournamentId] = std::move(t);
}

TournamentRecord TournamentScheduler::Current(std::int64_t now) {
    {
        std::shared_lock lock(mutex_);
        if (!tournaments_.empty() && now < tournaments_.rbegin()->second.endsAt)
            return tournaments_.rbegin()->second;
    }
    // Checked again under the exclusive lock, since another thread may have created the tournament
    // between the two locks. The lock is then held across the database work, so one thread of this
    // process at a time creates a tournament.
    std::lock_guard lock(mutex_);
    const TournamentRecord* latest = tournaments_.empty() ? nullptr : &tournaments_.rbegin()->second;
    if (latest != nullptr && now < latest->endsAt) return *latest;

    // Several servers may share the database: one of them may have started the next
    // tournament already. The primary key lets exactly one insert win; the others read it.
    for (int attempt = 0;; ++attempt) {
        for (auto& t : reads_.With([](Session& s) { return Repository::LoadTournaments(s); })) {
            const std::int32_t id = t.tournamentId;
            tournaments_[id] = std::move(t);
        }
        latest = tournaments_.empty() ? nullptr : &tournaments_.rbegin()->second;
        if (latest != nullptr && now < latest->endsAt) return *latest;

        const std::int64_t length = std::int64_t{settings_.tournamentSeconds} * 1000;
        TournamentRecord next;
        next.tournamentId = latest ? latest->tournamentId + 1 : 1;
        // With a length of 600,000 ms and a last end at 1,000,000, a call at 1,300,000 starts the
        // next at 1,000,000, leaving no gap. At 1,700,000 that tournament would already be over,
        // so it starts at 1,700,000 instead.
        next.startsAt = (latest && now - latest->endsAt < length) ? latest->endsAt : now;
        next.endsAt = next.startsAt + length;
        next.levels = PickLevels(settings_);
        try {
            writes_.Run([&](Session& s) { Repository::InsertTournament(s, next); });
        } catch (const DbError& error) {
            // Attempts 0 to 2 read the calendar again after a constraint error; a fourth one in a
            // row, like other database errors, goes to the caller.
            if (!error.IsConstraint() || attempt >= 3) throw;
            continue;  // another server inserted it first
        }
        tournaments_[next.tournamentId] = next;
        return next;
    }
}

std::optional<TournamentRecord> TournamentScheduler::Find(std::int32_t tournamentId) const {
    std::shared_lock lock(mutex_);
    const auto found = tournaments_.find(tournamentId);
    if (found == tournaments_.end()) return std::nullopt;
    return found->second;
}

std::vector<TournamentRecord> TournamentScheduler::DueForClosing(std::int64_t now) const {
    std::vector<TournamentRecord> due;
    std::lock_guard lock(mutex_);
    for (const auto& [id, t] : tournaments_) {
        if (!t.closed && now >= t.endsAt + std::int64_t{settings_.graceSeconds} * 1000) due.push_back(t);
    }
    return due;
}

std::vector<TournamentRecord> TournamentScheduler::Live() const {
    std::vector<TournamentRecord> live;
    std::lock_guard lock(mutex_);
    const TournamentRecord* newestClosed = nullptr;
    for (const auto& [id, t] : tournaments_) {
        if (t.closed) {
            newestClosed = &t;
        } else {
            live.push_back(t);
        }
    }
    // Ids ascend during the walk, so this is the closed tournament with the highest id. It goes
    // last, which means the result is not in id order.
    if (newestClosed) live.push_back(*newestClosed);
    return live;
}

void TournamentScheduler::MarkClosed(std::int32_t tournamentId) {
    std::lock_guard lock(mutex_);
    if (auto found = tournaments_.find(tournamentId); found != tournaments_.end())
        found->second.closed = true;
}

void TournamentScheduler::Reload(std::int32_t tournamentId) {
    auto record = reads_.With([&](Session& s) { return Repository::FindTournament(s, tournamentId); });
    if (!record) return;
    std::lock_guard lock(mutex_);
    tournaments_[tournamentId] = std::move(*record);
}

std::vector<std::int32_t> TournamentScheduler::PickLevels(const TournamentSettings& settings) {
    std::vector<std::int32_t> levels;
    std::set<std::int32_t> used;
    for (std::size_t round = 0; round < 5; ++round) {
        std::int32_t first = settings.levelMin;
        std::int32_t last = settings.levelMax;
        // A round without a configured band draws from the whole level range. A band of 1 to 50
        // with levelMin 10 is narrowed to 10 to 50.
        if (round < settings.roundBands.size()) {
            first = std::max(first, settings.roundBands[round].first);
            last = std::min(last, settings.roundBands[round].second);
        }
        // Settings validation guarantees a free level exists; random draws find it
        // quickly unless the band is nearly used up, then a scan does.
        std::int32_t level = 0;
        for (int attempt = 0; attempt < 64 && level == 0; ++attempt) {
            const std::int32_t candidate = RandomIds::Between(first, last);
            if (!used.contains(candidate)) level = candidate;
        }
        for (std::int32_t candidate = first; candidate <= last && level == 0; ++candidate) {
            if (!used.contains(candidate)) level = candidate;
        }
        used.insert(level);
        levels.push_back(level);
    }
    return levels;
}
