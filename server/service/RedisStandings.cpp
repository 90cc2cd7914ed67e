#include "service/RedisStandings.h"

#include <chrono>
#include <mutex>

#include "api/ApiError.h"
#include "store/Repository.h"

namespace {

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RedisStandings::RedisStandings(std::shared_ptr<RedisRankStore> store, SessionPool& reads, RankKeeper& keeper)
    : store_(std::move(store)), reads_(reads), keeper_(keeper) {}

template <typename Fn>
auto RedisStandings::Use(Fn&& fn) {
    try {
        auto result = fn(*store_);
        keeper_.ReportSuccess();
        return result;
    } catch (const RedisError& error) {
        keeper_.ReportFailure(error.what());
        keeper_.Nudge();
        throw ApiError(StatusCode::RanksUnavailable, "ranks unavailable: Redis cannot be reached");
    }
}

void RedisStandings::Refuse(RedisRankStore::State state) {
    keeper_.Nudge();
    if (state == RedisRankStore::State::Building) {
        throw ApiError(StatusCode::RanksUnavailable, "ranks are being rebuilt, try again shortly");
    }
    throw ApiError(StatusCode::RanksUnavailable, "ranks are not ready, try again shortly");
}

std::optional<StandingRecord> RedisStandings::ReadEntry(std::int32_t userId) {
    return reads_.With([&](Session& s) { return Repository::FindStanding(s, TournamentId(), userId); });
}

void RedisStandings::Remember(std::int32_t userId, const Entry& entry) {
    std::unique_lock lock(mutex_);
    auto [it, added] = entries_.try_emplace(userId, entry);
    if (added) return;
    Entry& held = it->second;
    held.hidden = entry.hidden;
    if (entry.bestScore > 0 && (held.bestScore == 0 || entry.bestScore < held.bestScore)) {
        held.bestScore = entry.bestScore;
        held.reachedAt = entry.reachedAt;
    }
}

void RedisStandings::Rebuild(const std::vector<StandingRecord>& rows) {
    std::unordered_map<std::int32_t, Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        entries[row.entry.userId] =
            Entry{row.entry.joinedAt, row.entry.bestScore, row.entry.reachedAt, row.hidden};
    }
    std::unique_lock lock(mutex_);
    entries_ = std::move(entries);
}

std::optional<Standings::Entry> RedisStandings::Find(std::int32_t userId) {
    {
        std::shared_lock lock(mutex_);
        if (const auto found = entries_.find(userId); found != entries_.end()) return found->second;
    }
    // Another server may have entered the player: the database knows.
    const auto row = ReadEntry(userId);
    if (!row) return std::nullopt;
    const Entry entry{row->entry.joinedAt, row->entry.bestScore, row->entry.reachedAt, row->hidden};
    Remember(userId, entry);
    return entry;
}

void RedisStandings::EnsureEntry(std::int32_t, std::int64_t, bool) {
    // Nothing to guess: the entry was committed first, and Find reads its real time of
    // entry (an older entry made through another server keeps its earlier time).
}

Standings::Position RedisStandings::OfferScore(std::int32_t userId, std::int32_t score,
                                               std::int64_t reachedAt, const Commit& commit) {
    ScoreTicket ticket(*this, RankEntry{userId, score, reachedAt});
    // Refused before anything is written when Redis cannot even take the mark (the
    // queue does not run a job whose hook failed before the commit).
    Use([&](RedisRankStore&) {
        commit(&ticket);
        return 0;
    });
    if (!ticket.applied) {
        // A commit that bypassed the queue's hook: apply the score alone.
        ticket.position = Use([&](RedisRankStore& store) { return store.Offer(ticket.entry, ""); });
    } else if (ticket.failure) {
        Use([&](RedisRankStore&) -> int { std::rethrow_exception(ticket.failure); });
    }
    if (ticket.hidden) return PositionOf(userId);
    const auto& position = ticket.position;
    if (position.state != RedisRankStore::State::Ready) Refuse(position.state);
    if (!position.entry) Refuse(RedisRankStore::State::Missing);
    const auto entry = Find(userId);
    Remember(userId,
             Entry{entry ? entry->joinedAt : 0, position.entry->score, position.entry->reachedAt, false});
    return Position{position.entry->score, position.rank};
}

std::function<void()> RedisStandings::BeforeCommit(std::span<CommitTicket* const> tickets) {
    std::vector<std::string> marks;
    marks.reserve(tickets.size());
    for (CommitTicket* ticket : tickets) marks.push_back(static_cast<ScoreTicket*>(ticket)->mark);
    return store_->SendMarks(marks, WallMs());
}

void RedisStandings::AfterCommit(std::span<CommitTicket* const> tickets) noexcept {
    std::vector<ScoreTicket*> offered;
    std::vector<RedisRankStore::Offered> offers;
    std::vector<std::string> dropMarks;
    try {
        for (CommitTicket* base : tickets) {
            auto* ticket = static_cast<ScoreTicket*>(base);
            ticket->applied = true;
            // The database kept the better of its best and this score; Redis keeps the
            // lower of its entry and this one, which is the same whatever order servers
            // apply them in. A hidden player holds no rank: only the mark goes.
            const auto entry = Find(ticket->entry.userId);
            if (entry && entry->hidden) {
                ticket->hidden = true;
                dropMarks.push_back(ticket->mark);
            } else {
                offered.push_back(ticket);
                offers.push_back({ticket->entry, ticket->mark});
            }
        }
        const auto positions = store_->OfferMany(offers, dropMarks);
        for (std::size_t i = 0; i < offered.size(); ++i) offered[i]->position = positions[i];
    } catch (...) {
        for (CommitTicket* base : tickets) {
            auto* ticket = static_cast<ScoreTicket*>(base);
            ticket->applied = true;
            ticket->failure = std::current_exception();
        }
    }
}

void RedisStandings::SetHidden(std::int32_t userId, bool hidden) {
    const auto row = ReadEntry(userId);
    if (!row) return;
    Remember(userId, Entry{row->entry.joinedAt, row->entry.bestScore, row->entry.reachedAt, hidden});
    Use([&](RedisRankStore& store) {
        if (hidden) {
            store.Remove(userId);
        } else if (row->entry.bestScore > 0) {
            (void)store.Offer({userId, row->entry.bestScore, row->entry.reachedAt}, "");
        }
        return 0;
    });
}

Standings::Position RedisStandings::PositionOf(std::int32_t userId) {
    // The best this server saw last is usually the one Redis holds: its rank then takes
    // one round trip.
    std::optional<RankEntry> likely;
    {
        std::shared_lock lock(mutex_);
        if (const auto found = entries_.find(userId); found != entries_.end() && found->second.bestScore > 0)
            likely = RankEntry{userId, found->second.bestScore, found->second.reachedAt};
    }
    const auto position = Use([&](RedisRankStore& store) { return store.PositionOf(userId, likely); });
    if (position.state != RedisRankStore::State::Ready) Refuse(position.state);
    if (position.entry) return Position{position.entry->score, position.rank};
    // Not ranked: no score, or hidden. A visible score that Redis lacks is a write that
    // another server has committed but not yet applied (or lost): refuse, never guess.
    const auto row = ReadEntry(userId);
    if (!row) return {};
    if (row->entry.bestScore > 0 && !row->hidden) Refuse(RedisRankStore::State::Missing);
    return Position{row->entry.bestScore, 0};
}

std::int32_t RedisStandings::RankedCount() {
    try {
        return std::max(0, store_->Count());
    } catch (const RedisError&) {
        return 0;
    }
}

std::int32_t RedisStandings::EntryCount() {
    std::shared_lock lock(mutex_);
    return static_cast<std::int32_t>(entries_.size());
}

Standings::Page RedisStandings::PageAt(std::int32_t from, std::int32_t count) {
    auto page = Use([&](RedisRankStore& store) { return store.PageAt(from, count); });
    if (page.state != RedisRankStore::State::Ready) Refuse(page.state);
    Page out;
    out.total = page.total;
    out.rows = std::move(page.rows);
    return out;
}
