/*
 * Keeps two views of one tournament in step under one lock: an entry for each known player, and a
 * rank index holding just those with a score who are not hidden. Rebuild replaces both, OfferScore
 * and SetHidden change them together, and the reading methods take the shared lock so that a score
 * and its rank come from the same moment.
 */
#include "service/MemoryStandings.h"

#include <mutex>
#include <shared_mutex>

void MemoryStandings::Rebuild(const std::vector<StandingRecord>& rows) {
    // Both containers are filled before the lock is taken, so readers wait only for the index
    // build and the move.
    std::vector<RankEntry> ranked;
    std::unordered_map<std::int32_t, Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        entries[row.entry.userId] =
            Entry{row.entry.joinedAt, row.entry.bestScore, row.entry.reachedAt, row.hidden};
        if (row.entry.bestScore > 0 && !row.hidden) {
            ranked.push_back(RankEntry{row.entry.userId, row.entry.bestScore, row.entry.reachedAt});
        }
    }
    std::unique_lock lock(mutex_);
    index_.Build(std::move(ranked));
    entries_ = std::move(entries);
}

std::optional<MemoryStandings::Entry> MemoryStandings::Find(std::int32_t userId) {
    std::shared_lock lock(mutex_);
    const auto found = entries_.find(userId);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

void MemoryStandings::EnsureEntry(std::int32_t userId, std::int64_t joinedAt, bool hidden) {
    std::unique_lock lock(mutex_);
    entries_.try_emplace(userId, Entry{joinedAt, 0, 0, hidden});
}

MemoryStandings::Position MemoryStandings::OfferScore(std::int32_t userId, std::int32_t score,
                                                      std::int64_t reachedAt,
                                                      const Commit& commit) {
    // Runs before the lock and before any change here: if the commit throws, the standings stay as
    // they were, and a slow commit does not hold readers up.
    commit(nullptr);
    std::unique_lock lock(mutex_);
    auto [it, added] = entries_.try_emplace(userId, Entry{reachedAt, 0, 0, false});
    Entry& entry = it->second;
    // A best of 0 means no score yet, so the first one is taken. After that only a smaller score
    // replaces it: with 120 held, 120 and 150 change nothing and 90 is stored.
    if (entry.bestScore != 0 && entry.bestScore <= score)
        return Position{entry.bestScore, index_.RankOf(userId)};

    entry.bestScore = score;
    entry.reachedAt = reachedAt;
    // A hidden player's best is still kept in the entry, so that SetHidden can put it in the index
    // later.
    if (!entry.hidden) index_.OfferBest(userId, score, reachedAt);
    return Position{entry.bestScore, index_.RankOf(userId)};
}

void MemoryStandings::SetHidden(std::int32_t userId, bool hidden) {
    std::unique_lock lock(mutex_);
    const auto found = entries_.find(userId);
    // An unknown player or an unchanged flag needs no work on the index.
    if (found == entries_.end() || found->second.hidden == hidden) return;
    Entry& entry = found->second;
    entry.hidden = hidden;
    if (hidden) {
        index_.Remove(userId);
    } else if (entry.bestScore > 0) {
        index_.Upsert(userId, entry.bestScore, entry.reachedAt);
    }
}

MemoryStandings::Position MemoryStandings::PositionOf(std::int32_t userId) {
    std::shared_lock lock(mutex_);
    const auto found = entries_.find(userId);
    if (found == entries_.end()) return {};
    return Position{found->second.bestScore, index_.RankOf(userId)};
}

std::int32_t MemoryStandings::RankedCount() {
    std::shared_lock lock(mutex_);
    return index_.Size();
}

std::int32_t MemoryStandings::EntryCount() {
    std::shared_lock lock(mutex_);
    return static_cast<std::int32_t>(entries_.size());
}

MemoryStandings::Page MemoryStandings::PageAt(std::int32_t from, std::int32_t count) {
    std::shared_lock lock(mutex_);
    // The total and the rows are read under one lock, so they describe the same ranking.
    Page page;
    page.total = index_.Size();
    page.rows = index_.Range(from, count);
    return page;
}
