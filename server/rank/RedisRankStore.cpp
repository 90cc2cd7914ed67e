#include "rank/RedisRankStore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace {

// KEYS: meta, best, pending, lock, rows, and the set an older format kept (only deleted).
// ARGV[1] format, ARGV[2] fingerprint.
constexpr const char* kTrusted = R"lua(
local function trusted()
  local m = redis.call('HMGET', KEYS[1], 'format', 'fingerprint', 'state')
  if m[1] ~= ARGV[1] or m[2] ~= ARGV[2] then return 'missing' end
  if m[3] ~= 'ready' and m[3] ~= 'building' then return 'missing' end
  return m[3]
end
)lua";

RedisScript& Script(const char* body) {
    // One script object per body, so its SHA1 is learnt once per process.
    static std::mutex mutex;
    static std::map<const char*, std::unique_ptr<RedisScript>> scripts;
    std::lock_guard lock(mutex);
    auto& slot = scripts[body];
    if (!slot) slot = std::make_unique<RedisScript>(RedisScript{std::string(kTrusted) + body, ""});
    return *slot;
}

// ARGV[3] n, then n times: member, row, encoded score, pending mark (or ''); then more
// marks to clear. For each entry keeps the lower encoded score (the row's first sixteen
// digits): a best score moves one entry of the rows set and rewrites one hash field.
// Answers the state, then each entry's best row and its 0-based rank once all are in.
// Scores are compared as numbers, not texts: Lua compares texts by the locale.
constexpr const char* kOffer = R"lua(
local s = trusted()
if s == 'missing' then return {s} end
local n = tonumber(ARGV[3])
local bests, marks = {}, {}
for i = 0, n - 1 do
  local at = 4 + 4 * i
  local member, row, encoded, mark = ARGV[at], ARGV[at + 1], ARGV[at + 2], ARGV[at + 3]
  local old = bests[member] or redis.call('HGET', KEYS[2], member)
  if old and tonumber(string.sub(old, 1, 16)) <= tonumber(encoded) then
    bests[member] = old
  else
    redis.call('HSET', KEYS[2], member, row)
    if old then redis.call('ZREM', KEYS[5], old) end
    redis.call('ZADD', KEYS[5], encoded, row)
    bests[member] = row
  end
  if mark ~= '' then marks[#marks + 1] = mark end
end
for i = 4 + 4 * n, #ARGV do marks[#marks + 1] = ARGV[i] end
for i = 1, #marks, 1000 do redis.call('ZREM', KEYS[3], unpack(marks, i, math.min(i + 999, #marks))) end
if s ~= 'ready' then return {s} end
local out = {s}
for i = 0, n - 1 do
  local best = bests[ARGV[4 + 4 * i]]
  out[#out + 1] = best
  out[#out + 1] = redis.call('ZRANK', KEYS[5], best)
end
return out
)lua";

// ARGV[3] member.
constexpr const char* kRemove = R"lua(
if trusted() == 'missing' then return 1 end
local old = redis.call('HGET', KEYS[2], ARGV[3])
if old then
  redis.call('HDEL', KEYS[2], ARGV[3])
  redis.call('ZREM', KEYS[5], old)
end
return 1
)lua";

// ARGV[3..] encoded score, row pairs: each kept when it is lower than the held one (a
// write that came in during the rebuild may already hold a better one).
constexpr const char* kAddBatch = R"lua(
local members = {}
for i = 3, #ARGV, 2 do members[#members + 1] = string.sub(ARGV[i + 1], 17) end
if #members == 0 then return 0 end
local held = redis.call('HMGET', KEYS[2], unpack(members))
local fields, rows, gone = {}, {}, {}
for i = 1, #members do
  local row = ARGV[2 * i + 2]
  local old = held[i]
  if not old or tonumber(ARGV[2 * i + 1]) < tonumber(string.sub(old, 1, 16)) then
    fields[#fields + 1] = members[i]
    fields[#fields + 1] = row
    rows[#rows + 1] = ARGV[2 * i + 1]
    rows[#rows + 1] = row
    if old then gone[#gone + 1] = old end
  end
end
if #fields > 0 then
  redis.call('HSET', KEYS[2], unpack(fields))
  redis.call('ZADD', KEYS[5], unpack(rows))
end
if #gone > 0 then redis.call('ZREM', KEYS[5], unpack(gone)) end
return #fields / 2
)lua";

// ARGV[3] run id. Starts the tournament's keys over (only the server's own keys, and
// the set an older format of them kept).
constexpr const char* kBegin = R"lua(
redis.call('DEL', KEYS[1], KEYS[2], KEYS[5], KEYS[6])
redis.call('HSET', KEYS[1], 'format', ARGV[1], 'fingerprint', ARGV[2], 'state', 'building', 'run', ARGV[3])
return 1
)lua";

constexpr const char* kFinish = R"lua(
if trusted() ~= 'building' then return 0 end
redis.call('HSET', KEYS[1], 'state', 'ready')
return 1
)lua";

// ARGV[3] run id. Also samples the ends of the rows: each a 26-digit row whose score is
// its first sixteen digits and whose player's best it is.
constexpr const char* kCheck = R"lua(
local function shaped(key, want)
  local t = redis.call('TYPE', key).ok
  return t == want or t == 'none'
end
if not shaped(KEYS[1], 'hash') or not shaped(KEYS[2], 'hash') or not shaped(KEYS[5], 'zset') then
  return 'missing'
end
local m = redis.call('HMGET', KEYS[1], 'format', 'fingerprint', 'state', 'run')
if m[1] ~= ARGV[1] or m[2] ~= ARGV[2] then return 'missing' end
if m[4] ~= ARGV[3] then return 'stale' end
if m[3] == 'building' then
  if redis.call('EXISTS', KEYS[4]) == 0 then return 'orphaned' end
  return 'building'
end
if m[3] ~= 'ready' then return 'missing' end
if redis.call('HLEN', KEYS[2]) ~= redis.call('ZCARD', KEYS[5]) then return 'missing' end
for _, at in ipairs({0, -1}) do
  local ends = redis.call('ZRANGE', KEYS[5], at, at, 'WITHSCORES')
  if #ends == 2 then
    local row = ends[1]
    if #row ~= 26 or not string.match(row, '^%d+$') then return 'missing' end
    if tonumber(ends[2]) ~= tonumber(string.sub(row, 1, 16)) then return 'missing' end
    if redis.call('HGET', KEYS[2], string.sub(row, 17)) ~= row then return 'missing' end
  end
end
return 'ready'
)lua";

// ARGV[3] token, ARGV[4] ttl ms.
constexpr const char* kRefreshLock = R"lua(
if redis.call('GET', KEYS[4]) == ARGV[3] then redis.call('PEXPIRE', KEYS[4], ARGV[4]) end
return 1
)lua";

constexpr const char* kUnlock = R"lua(
if redis.call('GET', KEYS[4]) == ARGV[3] then redis.call('DEL', KEYS[4]) end
return 1
)lua";

}  // namespace

RedisRankStore::RedisRankStore(RedisClient& redis, const std::string& prefix, std::int32_t tournamentId,
                               std::int64_t originMs, std::string fingerprint, RedisReplicas* replicas)
    : redis_(redis),
      replicas_(replicas),
      tournamentId_(tournamentId),
      codec_(originMs),
      fingerprint_(std::move(fingerprint)) {
    const std::string base = prefix + "{t" + std::to_string(tournamentId) + "}:";
    meta_ = base + "meta";
    best_ = base + "best";
    pending_ = base + "pending";
    lock_ = base + "rebuild";
    rows_ = base + "rows";
    formerRanks_ = base + "ranks";
}

std::vector<std::string> RedisRankStore::Keys() const {
    return {meta_, best_, pending_, lock_, rows_, formerRanks_};
}

std::vector<std::string> RedisRankStore::Args(std::vector<std::string> more) const {
    std::vector<std::string> args = {kFormat, fingerprint_};
    args.insert(args.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return args;
}

std::int64_t RedisRankStore::Encoded(const RankEntry& entry) const {
    const auto encoded = codec_.Encode(entry.score, entry.reachedAt);
    if (!encoded) {
        throw RedisError("score " + std::to_string(entry.score) + " at " + std::to_string(entry.reachedAt) +
                         " lies outside what the Redis rank encoding holds for tournament " +
                         std::to_string(tournamentId_));
    }
    return *encoded;
}

RankEntry RedisRankStore::EntryOfRow(const RedisReply& row) const {
    const auto entry = row.type == RedisReply::Type::String ? codec_.FromRow(row.text) : std::nullopt;
    if (!entry)
        throw RedisError("a ranks entry of tournament " + std::to_string(tournamentId_) +
                         " is not in this server's encoding");
    return *entry;
}

RedisRankStore::State RedisRankStore::StateOf(const std::string& text) {
    if (text == "ready") return State::Ready;
    if (text == "building") return State::Building;
    if (text == "stale") return State::Stale;
    if (text == "orphaned") return State::Orphaned;
    return State::Missing;
}

RedisRankStore::State RedisRankStore::Check(const std::string& runId) {
    return StateOf(redis_.Eval(Script(kCheck), Keys(), Args({runId})).Text());
}

// Reads are plain commands in one MULTI/EXEC: the meta and the set as of one moment,
// checked here as the scripts check them. A script would cost Redis the Lua call and the
// copy of every reply into Lua and back, on the requests that are most frequent.
RedisClient::Command RedisRankStore::ReadMeta() const {
    return {"HMGET", meta_, "format", "fingerprint", "state"};
}

RedisRankStore::State RedisRankStore::TrustedState(const RedisReply& meta) const {
    if (meta.type != RedisReply::Type::Array || meta.items.size() != 3) return State::Missing;
    for (const auto& field : meta.items) {
        if (field.type != RedisReply::Type::String) return State::Missing;
    }
    if (meta.items[0].text != kFormat || meta.items[1].text != fingerprint_) return State::Missing;
    const State state = StateOf(meta.items[2].text);
    return state == State::Ready || state == State::Building ? state : State::Missing;
}

template <typename Read, typename Ready>
auto RedisRankStore::Routed(Read&& read, Ready&& ready) {
    if (replicas_ != nullptr) {
        if (RedisClient* replica = replicas_->ForRead()) {
            try {
                auto result = read(*replica);
                // A set not ready there while the replica passes its checks is a rebuild
                // it is just catching up with: the primary decides.
                if (ready(result)) return result;
            } catch (const RedisError& error) {
                replicas_->ReadFailed(*replica, error.what());
            }
        }
        replicas_->CountPrimaryRead();
    }
    return read(redis_);
}

std::optional<RedisWait> RedisRankStore::WriteWait() const {
    return replicas_ != nullptr ? replicas_->WriteWait() : std::nullopt;
}

RedisRankStore::Position RedisRankStore::PositionOf(std::int32_t userId, std::optional<RankEntry> likely) {
    return Routed([&](RedisClient& client) { return PositionOn(client, userId, likely); },
                  [](const Position& position) { return position.state == State::Ready; });
}

RedisRankStore::Page RedisRankStore::PageAt(std::int32_t from, std::int32_t count) {
    return Routed([&](RedisClient& client) { return PageOn(client, from, count); },
                  [](const Page& page) { return page.state == State::Ready; });
}

std::int32_t RedisRankStore::Count() {
    return Routed([&](RedisClient& client) { return CountOn(client); },
                  [](std::int32_t count) { return count >= 0; });
}

// The rank is the position of the player's row, which only the hash names: the first
// round trip reads the row and the rank of the row the caller expects (the best it saw
// last); when the held row is another one, the next trip asks for that one's rank. Each
// trip reads the meta, the row and its rank as of one moment.
RedisRankStore::Position RedisRankStore::PositionOn(RedisClient& client, std::int32_t userId,
                                                    const std::optional<RankEntry>& likely) {
    const std::string member = RankScoreCodec::Member(userId);
    std::optional<std::string> guess;
    if (likely) {
        if (const auto encoded = codec_.Encode(likely->score, likely->reachedAt))
            guess = RankScoreCodec::Row(*encoded, userId);
    }
    constexpr int kTrips = 4;
    for (int trip = 0; trip < kTrips; ++trip) {
        std::vector<RedisClient::Command> commands = {ReadMeta(), {"HGET", best_, member}};
        if (guess) commands.push_back({"ZRANK", rows_, *guess});
        const auto replies = client.Transaction(commands);
        Position position;
        position.state = TrustedState(replies[0]);
        if (position.state != State::Ready) return position;
        // A key of another type under the trusted meta: not this server's set.
        for (std::size_t i = 1; i < replies.size(); ++i) {
            if (replies[i].type == RedisReply::Type::Error) {
                position.state = State::Missing;
                return position;
            }
        }
        if (replies[1].IsNil()) return position;
        if (guess && replies[1].text == *guess) {
            if (replies[2].IsNil()) {
                // A row in the hash that the rows set lacks: the set is damaged.
                position.state = State::Missing;
                return position;
            }
            position.entry = EntryOfRow(replies[1]);
            position.rank = static_cast<std::int32_t>(replies[2].Integer()) + 1;
            return position;
        }
        guess = replies[1].text;
    }
    // The player's best changed on every trip: a burst of writes of one player.
    throw RedisError("the rank of player " + std::to_string(userId) + " kept moving while it was read");
}

RedisRankStore::Page RedisRankStore::PageOn(RedisClient& client, std::int32_t from, std::int32_t count) {
    std::vector<RedisClient::Command> commands = {ReadMeta(), {"ZCARD", rows_}};
    if (count > 0 && from >= 0) {
        // Each row holds its score in its text, so Redis sends the page without printing
        // a score per row (half its cost).
        commands.push_back(
            {"ZRANGE", rows_, std::to_string(from), std::to_string(std::int64_t{from} + count - 1)});
    }
    const auto replies = client.Transaction(commands);
    Page page;
    page.state = TrustedState(replies[0]);
    if (page.state != State::Ready) return page;
    for (std::size_t i = 1; i < replies.size(); ++i) {
        if (replies[i].type == RedisReply::Type::Error) {
            page.state = State::Missing;
            return page;
        }
    }
    page.total = static_cast<std::int32_t>(replies[1].Integer());
    if (replies.size() < 3) return page;
    const RedisReply& rows = replies[2];
    page.rows.reserve(rows.items.size());
    for (const auto& item : rows.items) page.rows.push_back(EntryOfRow(item));
    return page;
}

std::int32_t RedisRankStore::CountOn(RedisClient& client) {
    const auto replies = client.Transaction({ReadMeta(), {"ZCARD", rows_}});
    if (TrustedState(replies[0]) != State::Ready || replies[1].type != RedisReply::Type::Integer) return -1;
    return static_cast<std::int32_t>(replies[1].integer);
}

std::string RedisRankStore::NewMark(char kind, std::int32_t userId) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::string process = std::to_string(::getpid());
    return std::string(1, kind) + std::to_string(userId) + ":" + process + "." +
           std::to_string(counter.fetch_add(1));
}

std::function<void()> RedisRankStore::SendMarks(const std::vector<std::string>& marks, std::int64_t nowMs) {
    if (marks.empty()) return {};
    RedisClient::Command command = {"ZADD", pending_};
    command.reserve(2 + 2 * marks.size());
    const std::string at = std::to_string(nowMs);
    for (const auto& mark : marks) {
        command.push_back(at);
        command.push_back(mark);
    }
    std::shared_ptr<RedisClient::InFlight> sent = redis_.Send({command});
    return [sent] {
        const auto replies = sent->Replies();
        if (replies[0].type == RedisReply::Type::Error) throw RedisError("Redis: " + replies[0].text);
    };
}

std::vector<std::pair<char, std::pair<std::int32_t, std::string>>> RedisRankStore::DuePending(
    std::int64_t beforeMs, std::int32_t limit) {
    const auto reply = redis_.Run({"ZRANGEBYSCORE", pending_, "-inf", "(" + std::to_string(beforeMs), "LIMIT",
                                   "0", std::to_string(limit)});
    std::vector<std::pair<char, std::pair<std::int32_t, std::string>>> due;
    for (const auto& item : reply.items) {
        const std::string& mark = item.Text();
        const auto colon = mark.find(':');
        if (mark.size() < 2 || colon == std::string::npos) {
            DropPending(mark);
            continue;
        }
        const std::int64_t userId = std::atoll(mark.substr(1, colon - 1).c_str());
        if (userId <= 0 || userId > 2147483647) {
            DropPending(mark);
            continue;
        }
        due.push_back({mark[0], {static_cast<std::int32_t>(userId), mark}});
    }
    return due;
}

void RedisRankStore::DropPending(const std::string& mark) { redis_.Run({"ZREM", pending_, mark}); }

std::vector<RedisRankStore::Position> RedisRankStore::OfferMany(const std::vector<Offered>& offers,
                                                                const std::vector<std::string>& dropMarks) {
    // Encoded first: an entry outside the codec's range fails its own call only.
    OfferCall call;
    call.args.reserve(4 * offers.size());
    for (const auto& offer : offers) {
        const std::int64_t encoded = Encoded(offer.entry);
        call.args.push_back(RankScoreCodec::Member(offer.entry.userId));
        call.args.push_back(RankScoreCodec::Row(encoded, offer.entry.userId));
        call.args.push_back(std::to_string(encoded));
        call.args.push_back(offer.mark);
        call.userIds.push_back(offer.entry.userId);
    }
    call.dropMarks = &dropMarks;
    offers_.Run(call, [this](std::span<OfferCall* const> calls) { OfferTogether(calls); });
    return std::move(call.positions);
}

void RedisRankStore::OfferTogether(std::span<OfferCall* const> calls) {
    std::size_t entries = 0;
    std::size_t drops = 0;
    for (const OfferCall* call : calls) {
        entries += call->userIds.size();
        drops += call->dropMarks->size();
    }
    std::vector<std::string> args;
    args.reserve(2 + 1 + 4 * entries + drops);
    args.push_back(std::to_string(entries));
    for (const OfferCall* call : calls) args.insert(args.end(), call->args.begin(), call->args.end());
    for (const OfferCall* call : calls) args.insert(args.end(), call->dropMarks->begin(), call->dropMarks->end());
    // The answers wait until the replicas read by any server hold the entries: one WAIT
    // for every call served here.
    auto wait = WriteWait();
    const auto reply = redis_.Eval(Script(kOffer), Keys(), Args(std::move(args)), wait ? &*wait : nullptr);
    if (wait) replicas_->Waited(*wait);
    const State state = StateOf(reply.At(0).Text());
    if (state == State::Ready && reply.items.size() != 1 + 2 * entries)
        throw RedisError("Redis answered the ranks script of tournament " + std::to_string(tournamentId_) +
                         " with an unexpected shape");
    std::size_t at = 0;
    for (OfferCall* call : calls) {
        call->positions.assign(call->userIds.size(), Position{});
        for (std::size_t i = 0; i < call->userIds.size(); ++i, ++at) {
            Position& position = call->positions[i];
            position.state = state;
            if (state != State::Ready) continue;
            position.entry = EntryOfRow(reply.At(1 + 2 * at));
            if (position.entry->userId != call->userIds[i])
                throw RedisError("a ranks entry of tournament " + std::to_string(tournamentId_) +
                                 " names another player");
            position.rank = static_cast<std::int32_t>(reply.At(2 + 2 * at).Integer()) + 1;
        }
    }
}

RedisRankStore::Position RedisRankStore::Offer(const RankEntry& entry, const std::string& mark) {
    return OfferMany({Offered{entry, mark}}, {})[0];
}

void RedisRankStore::Remove(std::int32_t userId) {
    auto wait = WriteWait();
    (void)redis_.Eval(Script(kRemove), Keys(), Args({RankScoreCodec::Member(userId)}), wait ? &*wait : nullptr);
    if (wait) replicas_->Waited(*wait);
}

bool RedisRankStore::TryLock(const std::string& token, std::int64_t ttlMs) {
    auto replies = redis_.Pipeline({{"SET", lock_, token, "NX", "PX", std::to_string(ttlMs)}});
    if (replies[0].type == RedisReply::Type::Error) throw RedisError("Redis: " + replies[0].text);
    return !replies[0].IsNil();
}

void RedisRankStore::RefreshLock(const std::string& token, std::int64_t ttlMs) {
    (void)redis_.Eval(Script(kRefreshLock), Keys(), Args({token, std::to_string(ttlMs)}));
}

void RedisRankStore::Unlock(const std::string& token) {
    (void)redis_.Eval(Script(kUnlock), Keys(), Args({token}));
}

void RedisRankStore::BeginRebuild(const std::string& runId) {
    (void)redis_.Eval(Script(kBegin), Keys(), Args({runId}));
}

void RedisRankStore::AddBatch(const std::vector<RankEntry>& unsorted) {
    // In leaderboard order, so that consecutive inserts land next to each other in the
    // sets (their paths stay in the cache). Bounded scripts: a few hundred entries each
    // keep Redis responsive meanwhile; a few of them go in one round trip.
    std::vector<RankEntry> entries = unsorted;
    std::sort(entries.begin(), entries.end(), RanksBefore);
    constexpr std::size_t kChunk = 500;
    constexpr std::size_t kChunksPerTrip = 8;
    std::vector<std::vector<std::string>> trip;
    for (std::size_t at = 0; at < entries.size(); at += kChunk) {
        std::vector<std::string> pairs;
        pairs.reserve(2 * kChunk);
        for (std::size_t i = at; i < std::min(entries.size(), at + kChunk); ++i) {
            const std::int64_t encoded = Encoded(entries[i]);
            pairs.push_back(std::to_string(encoded));
            pairs.push_back(RankScoreCodec::Row(encoded, entries[i].userId));
        }
        trip.push_back(Args(std::move(pairs)));
        if (trip.size() == kChunksPerTrip || at + kChunk >= entries.size()) {
            (void)redis_.EvalMany(Script(kAddBatch), Keys(), trip);
            trip.clear();
        }
    }
}

void RedisRankStore::ExpireIn(std::int64_t ms) {
    const std::string text = std::to_string(ms);
    for (const auto& reply : redis_.Pipeline({{"PEXPIRE", meta_, text},
                                              {"PEXPIRE", best_, text},
                                              {"PEXPIRE", rows_, text},
                                              {"PEXPIRE", pending_, text}})) {
        if (reply.type == RedisReply::Type::Error) throw RedisError("Redis: " + reply.text);
    }
}

bool RedisRankStore::FinishRebuild() { return redis_.Eval(Script(kFinish), Keys(), Args({})).Integer() == 1; }
