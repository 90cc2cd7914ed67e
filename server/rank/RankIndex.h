#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rank/RankEntry.h"
#include "rank/RankUserTable.h"

// In-memory order-statistic index of one tournament's entries, one per userId: rank of
// a player and the rows at a position in O(log n). A counted B+ tree in flat arrays
// (int32 node ids, 64 entries per leaf) plus an open-addressing userId table; about
// 50 bytes per entry.
//
// Not synchronised: any number of threads may call the const members at once, but a
// mutating call needs exclusive access (the server's standings hold a RankLock for that).
class RankIndex {
public:
    using Entry = RankEntry;

    // The one userId the index cannot hold (it marks free table slots).
    static constexpr std::int32_t kInvalidUserId = RankUserTable::kEmpty;

    RankIndex();
    ~RankIndex();
    RankIndex(const RankIndex&);
    RankIndex& operator=(const RankIndex&);
    // A moved-from index is empty and usable.
    RankIndex(RankIndex&&) noexcept;
    RankIndex& operator=(RankIndex&&) noexcept;

    // Sets the player's entry, replacing any previous one whatever its score.
    // Returns false (and changes nothing) only for kInvalidUserId.
    bool Upsert(std::int32_t userId, std::int32_t score, std::int64_t reachedAt);

    // Keeps the better of the held entry and this one: a lower score wins, an equal
    // score keeps the earlier reachedAt. Returns true when the offer was stored (new
    // player or improvement), false when the held entry stays (or kInvalidUserId).
    bool OfferBest(std::int32_t userId, std::int32_t score, std::int64_t reachedAt);

    // Drops the player's entry. Returns true when there was one.
    bool Remove(std::int32_t userId);

    // 1-based rank of the player, 0 when the player has no entry.
    [[nodiscard]] std::int32_t RankOf(std::int32_t userId) const;

    // The player's entry, or none.
    [[nodiscard]] std::optional<Entry> Find(std::int32_t userId) const;

    // The entry at 0-based position `position0` in leaderboard order, or none when the
    // position is negative or not below Size().
    [[nodiscard]] std::optional<Entry> At(std::int32_t position0) const;

    // Up to `count` entries from 0-based position `from0` on, in leaderboard order;
    // empty when `from0` is negative or past the end, or `count` is not positive.
    [[nodiscard]] std::vector<Entry> Range(std::int32_t from0, std::int32_t count) const;

    // Number of entries (ranked players).
    [[nodiscard]] std::int32_t Size() const { return size_; }

    // Drops every entry and releases the memory.
    void Clear();

    // Replaces the whole content with `entries` in O(n log n) (the start-up rebuild).
    // A userId given twice keeps its last occurrence; kInvalidUserId entries are
    // skipped. Input order does not matter.
    void Build(std::vector<Entry> entries);

    // Bytes held by the index's own arrays (capacity, not just what is in use).
    [[nodiscard]] std::size_t MemoryBytes() const;

    // Checks every structural invariant (order, counts, fill, leaf links, userId
    // table); for tests, O(n log n). Returns true when the index is sound.
    [[nodiscard]] bool CheckInvariants() const;

private:
    struct Leaf;
    struct Inner;

    void PlantRoot();
    std::int32_t NewLeaf();
    std::int32_t NewInner();
    void TreeInsert(const Entry& entry);
    void TreeErase(const Entry& entry);
    [[nodiscard]] std::int32_t TreeRank(const Entry& entry) const;
    // The leaf holding 0-based position `position0` (< size_), and the offset in it.
    [[nodiscard]] std::int32_t LeafAt(std::int32_t position0, std::int32_t& offset) const;
    [[nodiscard]] bool CheckNode(std::int32_t node, std::int32_t level, const Entry* low, const Entry* high,
                                 std::int32_t& count, std::vector<std::int32_t>& leafOrder) const;

    std::vector<Leaf> leaves_;
    std::vector<std::int32_t> freeLeaves_;
    std::vector<Inner> inners_;
    std::vector<std::int32_t> freeInners_;
    RankUserTable users_;
    std::int32_t root_ = -1;   // -1 while nothing was ever stored
    std::int32_t height_ = 0;  // inner levels above the leaves
    std::int32_t size_ = 0;
};
