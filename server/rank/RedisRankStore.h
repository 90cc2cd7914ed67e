#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rank/CombinedCalls.h"
#include "rank/RankEntry.h"
#include "rank/RankScoreCodec.h"
#include "rank/RedisClient.h"
#include "rank/RedisReplicas.h"

// One tournament's standings in Redis, under the server's key prefix and one hash tag
// per tournament (so a Redis Cluster keeps them on one node):
//   PREFIX{tN}:meta     hash: format, fingerprint (the tournament's start and levels),
//                       state ("building" or "ready"), run (the Redis run id at build)
//   PREFIX{tN}:best     hash userId member -> the player's RankScoreCodec row (visible,
//                       scored players)
//   PREFIX{tN}:rows     sorted set of those rows, each scored with its encoded score, so
//                       its order is the leaderboard order (ties by the row's userId
//                       digits) and a page needs no score printed
//   PREFIX{tN}:pending  sorted set of writes begun but not yet applied (time -> mark)
//   PREFIX{tN}:rebuild  the rebuild lock (one process rebuilds at a time)
// (An older format kept a second sorted set PREFIX{tN}:ranks; a rebuild deletes it.)
// Every read is a MULTI/EXEC that reads the meta with the set, every write one Lua
// script that checks the meta first, so a set that is absent, foreign, of another shape
// or half rebuilt is never answered from. Throws RedisError when Redis cannot be used.
// With `replicas`, rank, page and count reads go to a replica that may be read (the
// primary when none may, when the replica fails, or when its set is not ready there),
// and an offered or removed entry is returned only after the WAIT for the replicas.
class RedisRankStore {
public:
    // What a check of the meta found.
    enum class State {
        Ready,     // built and trusted
        Building,  // a rebuild runs (its lock is held)
        Missing,   // no set, a foreign one or one of another shape: rebuild it
        Stale,     // built on another Redis process (restart or failover): rebuild it
        Orphaned,  // a rebuild that nobody finishes (its lock expired): rebuild it
    };

    struct Position {
        State state = State::Missing;
        std::optional<RankEntry> entry;  // none: not ranked
        std::int32_t rank = 0;           // 1-based, 0: not ranked
    };

    struct Page {
        State state = State::Missing;
        std::int32_t total = 0;
        std::vector<RankEntry> rows;
    };

    RedisRankStore(RedisClient& redis, const std::string& prefix, std::int32_t tournamentId,
                   std::int64_t originMs, std::string fingerprint, RedisReplicas* replicas = nullptr);

    [[nodiscard]] std::int32_t TournamentId() const { return tournamentId_; }
    [[nodiscard]] const RankScoreCodec& Codec() const { return codec_; }

    // The meta check the rebuild decision rests on; `runId` is the Redis process's.
    [[nodiscard]] State Check(const std::string& runId);

    // Rank and entry of one player, and the page of rows from 0-based `from`. `likely`
    // is the entry the caller expects Redis to hold (the best it saw last): when it is
    // right the rank takes one round trip, else two.
    [[nodiscard]] Position PositionOf(std::int32_t userId, std::optional<RankEntry> likely = std::nullopt);
    [[nodiscard]] Page PageAt(std::int32_t from, std::int32_t count);
    // Ranked players; -1 when the set is not ready.
    [[nodiscard]] std::int32_t Count();

    // A new mark for a write of `kind` by the player (unique in every process).
    [[nodiscard]] static std::string NewMark(char kind, std::int32_t userId);
    // Records the writes as begun (before their database commit), in one command that is
    // sent at once; the returned wait blocks until Redis holds the marks (throws
    // RedisError when it does not). A mark that stays (the process died before applying
    // its write) is repaired later.
    [[nodiscard]] std::function<void()> SendMarks(const std::vector<std::string>& marks, std::int64_t nowMs);
    // Marks older than `beforeMs`, at most `limit`: (kind, userId, mark).
    [[nodiscard]] std::vector<std::pair<char, std::pair<std::int32_t, std::string>>> DuePending(
        std::int64_t beforeMs, std::int32_t limit);
    void DropPending(const std::string& mark);

    // Keeps the better of the held entry and this one (the database has committed it),
    // clears `mark`, and answers the player's position after it. When the set is not
    // ready nothing is answered but the state (a rebuild takes the entry from the
    // database). Entries outside the codec's range are refused with RedisError.
    Position Offer(const RankEntry& entry, const std::string& mark);
    // The same for many entries in one script (one round trip), which also clears
    // `dropMarks` (writes that need no rank change); the positions in the entries' order,
    // each as of after all of them. Calls from several threads at once share scripts:
    // while kOffersInFlight scripts run, the calls that come meanwhile go together in
    // the next one (with one WAIT for the replicas).
    struct Offered {
        RankEntry entry;
        std::string mark;  // "" for none
    };
    std::vector<Position> OfferMany(const std::vector<Offered>& offers, const std::vector<std::string>& dropMarks);
    void Remove(std::int32_t userId);

    // Rebuild: takes the lock (false when another process holds it), starts over with
    // empty keys in state "building", adds batches, then flips to "ready".
    [[nodiscard]] bool TryLock(const std::string& token, std::int64_t ttlMs);
    void RefreshLock(const std::string& token, std::int64_t ttlMs);
    void Unlock(const std::string& token);
    void BeginRebuild(const std::string& runId);
    void AddBatch(const std::vector<RankEntry>& entries);
    // False when the set changed hands meanwhile (another rebuild began).
    bool FinishRebuild();

    // Lets Redis drop the tournament's keys after `ms` (a tournament no longer live); a
    // later read finds them gone and has them rebuilt.
    void ExpireIn(std::int64_t ms);

    // The format name in the meta; a set with another one is rebuilt.
    static constexpr const char* kFormat = "quillmere-ranks-3";
    // Offer scripts of one tournament a server runs at once.
    static constexpr std::size_t kOffersInFlight = 1;

private:
    [[nodiscard]] std::vector<std::string> Keys() const;
    [[nodiscard]] std::vector<std::string> Args(std::vector<std::string> more) const;
    [[nodiscard]] std::int64_t Encoded(const RankEntry& entry) const;
    // The entry of a row as Redis sent it; throws RedisError for a text this codec did not make.
    [[nodiscard]] RankEntry EntryOfRow(const RedisReply& row) const;
    [[nodiscard]] static State StateOf(const std::string& text);
    [[nodiscard]] RedisClient::Command ReadMeta() const;
    // Ready or Building when the meta read by ReadMeta is this server's; Missing otherwise.
    [[nodiscard]] State TrustedState(const RedisReply& meta) const;
    [[nodiscard]] Position PositionOn(RedisClient& client, std::int32_t userId, const std::optional<RankEntry>& likely);
    [[nodiscard]] Page PageOn(RedisClient& client, std::int32_t from, std::int32_t count);
    [[nodiscard]] std::int32_t CountOn(RedisClient& client);
    // read(client) on a replica that may be read, else (or when it fails or ready(result)
    // is false there) on the primary.
    template <typename Read, typename Ready>
    auto Routed(Read&& read, Ready&& ready);
    [[nodiscard]] std::optional<RedisWait> WriteWait() const;

    // One OfferMany call on its way: its entries' script arguments (member, row, encoded
    // score, mark), the marks it drops, and what it is answered.
    struct OfferCall {
        std::vector<std::string> args;
        std::vector<std::int32_t> userIds;
        const std::vector<std::string>* dropMarks = nullptr;
        std::vector<Position> positions;
    };
    void OfferTogether(std::span<OfferCall* const> calls);

    RedisClient& redis_;
    RedisReplicas* replicas_;
    std::int32_t tournamentId_;
    RankScoreCodec codec_;
    std::string fingerprint_;
    std::string meta_, best_, pending_, lock_, rows_, formerRanks_;
    CombinedCalls<OfferCall> offers_{kOffersInFlight};
};
