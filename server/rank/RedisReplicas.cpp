/*
 * Keeps a lease per Redis replica that says until when ranks may be read from it, and tells
 * writers how many replicas to wait for. A background thread runs rounds: CheckNow reads the
 * primary's replication state once, Examine holds each replica against that snapshot, and Apply
 * grants, renews or withdraws its lease. ForRead picks a replica by its atomic lease alone,
 * without the mutex, while ReadFailed ends a lease between rounds. The same rounds record how many
 * replicas were online, from which WriteWait sizes the WAIT.
 */
#include "rank/RedisReplicas.h"

#include <arpa/inet.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// "key:value" lines of an INFO answer.
std::map<std::string, std::string> InfoFields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // INFO lines end in CRLF; a '\r' left on would make "up" or "master" fail the later
        // comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Splits at the first colon only, so "slave0:ip=::1,port=6380" keeps its IPv6 address
        // whole in the value.
        const auto colon = line.find(':');
        if (!line.empty() && line[0] != '#' && colon != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(colon + 1);
        at = end + 1;
    }
    return fields;
}

// One "ip=...,port=...,state=..." description of a replica in the primary's INFO.
std::map<std::string, std::string> ReplicaFields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    // With <=, an empty text or a trailing comma gives one more, empty part, which has no '=' and
    // is dropped.
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(at, end - at);
        const auto equals = part.find('=');
        if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
        at = end + 1;
    }
    return fields;
}

// Gives -1 for an absent field, which lies below every real offset: a replica without one counts
// as behind, and a primary without one fails the round.
long long Number(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto found = fields.find(key);
    return found == fields.end() ? -1 : std::atoll(found->second.c_str());
}

std::string Field(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
}

// The primary lists a replica by the address it connected from and the port it serves
// on. A host name cannot be compared with that address: its port alone has to match.
bool SameHost(const std::string& configured, const std::string& listed) {
    if (configured == listed) return true;
    if (configured == "localhost") return listed == "127.0.0.1" || listed == "::1";
    // The 16 bytes of an in6_addr hold either family's result; only whether the text parses
    // matters, not the parsed address.
    in6_addr address{};
    const bool numeric = inet_pton(AF_INET, configured.c_str(), &address) == 1 ||
                         inet_pton(AF_INET6, configured.c_str(), &address) == 1;
    return !numeric;
}

}  // namespace

struct RedisReplicas::Replica {
    RedisUrl url;
    std::unique_ptr<RedisClient> reads;
    std::unique_ptr<RedisClient> checks;  // one connection with a short time limit
    // Steady clock time, stored under the mutex but loaded without it by ForRead; 0 means no
    // lease.
    std::atomic<std::int64_t> leaseUntilMs{0};
    // Guarded by RedisReplicas::mutex_.
    std::int64_t passingSinceMs = 0;  // 0: the last check failed
    // Stays true when a lease merely runs out because a round is late, so the next passed check
    // renews it without a new warm-up.
    bool readable = false;
    bool told = false;  // the current state has been logged
    std::string problem;
};

// What the primary said at the start of a round; every replica in that round is measured against
// this one snapshot.
struct RedisReplicas::PrimaryView {
    std::string replicationId;
    long long offset = -1;
    std::vector<std::map<std::string, std::string>> online;
};

// Fills replicas_ once; ForRead walks it without a lock, so it must not change afterwards. No
// lease exists yet, so reads stay on the primary until checks have passed for kWarmUpMs.
RedisReplicas::RedisReplicas(RedisClient& primary, const std::vector<RedisUrl>& replicas,
                             std::size_t poolSize, std::chrono::milliseconds timeout)
    : primary_(primary) {
    for (const auto& url : replicas) {
        auto replica = std::make_unique<Replica>();
        replica->url = url;
        replica->reads = std::make_unique<RedisClient>(url, poolSize, timeout);
        replica->checks = std::make_unique<RedisClient>(url, 1, std::chrono::milliseconds(kPeriodMs));
        replicas_.push_back(std::move(replica));
    }
}

// The thread uses the members, and destroying a joinable std::thread terminates the process, so it
// is joined first.
RedisReplicas::~RedisReplicas() { Stop(); }

std::int64_t RedisReplicas::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RedisClient* RedisReplicas::ForRead() {
    if (replicas_.empty()) return nullptr;
    const std::int64_t now = NowMs();
    // Spreads reads by starting one further each time: with 3 replicas and turn 7 the order tried
    // is 1, 2, 0.
    const std::size_t first = turn_.fetch_add(1, std::memory_order_relaxed) % replicas_.size();
    for (std::size_t i = 0; i < replicas_.size(); ++i) {
        Replica& replica = *replicas_[(first + i) % replicas_.size()];
        if (now < replica.leaseUntilMs.load(std::memory_order_acquire)) {
            replicaReads_.fetch_add(1, std::memory_order_relaxed);
            return replica.reads.get();
        }
    }
    return nullptr;
}

void RedisReplicas::ReadFailed(RedisClient& client, const std::string& why) {
    std::lock_guard lock(mutex_);
    for (auto& replica : replicas_) {
        if (replica->reads.get() != &client) continue;
        replica->leaseUntilMs.store(0, std::memory_order_release);
        // Restarts the warm-up, so a single passed check does not bring the replica back.
        replica->passingSinceMs = 0;
        if (replica->readable) {
            replica->readable = false;
            spdlog::warn(
                "ranks: replica {} not read ({}); its reads go to the primary until it is checked sound",
                replica->url.Describe(), why);
        }
    }
}

std::optional<RedisWait> RedisReplicas::WriteWait() const {
    const std::int64_t now = NowMs();
    std::lock_guard lock(mutex_);
    // Without a recent list of the primary's replicas a new one may be read by another
    // server unknown to this one: wait as long as a reader's lease.
    if (now - listedAtMs_ > kStaleMs) return RedisWait{1000, static_cast<int>(kWaitMs)};
    // Takes the highest recent count, not the latest: if 2 were online 1500 ms ago and 1 is now,
    // the write still asks for 2, since another server may hold a lease on the one that left.
    int most = 0;
    for (const auto& [at, count] : online_) {
        if (now - at <= kHoldMs) most = std::max(most, count);
    }
    if (most == 0) return std::nullopt;
    return RedisWait{most, static_cast<int>(kWaitMs)};
}

void RedisReplicas::Waited(const RedisWait& wait) {
    if (wait.acked < wait.replicas) shortWaits_.fetch_add(1, std::memory_order_relaxed);
}

// Returns why the replica may not be read, or an empty string when it passes.
std::string RedisReplicas::Examine(Replica& replica, const PrimaryView& primary) {
    bool listed = false;
    for (const auto& entry : primary.online) {
        if (Field(entry, "port") == std::to_string(replica.url.port) &&
            SameHost(replica.url.host, Field(entry, "ip")))
            listed = true;
    }
    // A replica a little behind catches up within milliseconds: ask it again a few times.
    for (int attempt = 0;; ++attempt) {
        std::map<std::string, std::string> info;
        try {
            for (const auto& reply :
                 replica.checks->Pipeline({{"INFO", "replication"}, {"INFO", "persistence"}})) {
                if (reply.type == RedisReply::Type::Error) return "it answers " + reply.text;
                // The "loading" field comes from the persistence section, the others from
                // replication, so both go into one map.
                info.merge(InfoFields(reply.Text()));
            }
        } catch (const RedisError& error) {
            return std::string("it cannot be reached: ") + error.what();
        }
        if (Field(info, "role") != "slave") return "it is not a replica";
        if (Field(info, "master_link_status") != "up") return "its link to the primary is down";
        if (Field(info, "master_sync_in_progress") != "0") return "it is syncing with the primary";
        if (Field(info, "loading") != "0") return "it is loading its data";
        // Offsets can be compared only within one replication history, so this must come before
        // the offset check.
        if (Field(info, "master_replid") != primary.replicationId)
            return "it does not replicate this primary";
        if (!listed) return "the primary does not list it as an online replica";
        const long long offset = Number(info, "slave_repl_offset");
        // With the primary at 5000, a replica at 4980 is asked again and passes once it reports
        // 5000 or more; writes made since the snapshot are not demanded.
        if (offset >= primary.offset) return "";
        // Gives up after 26 answers with 25 pauses of 2 ms between them, about 50 ms plus the
        // round trips.
        if (attempt == 25)
            return "it lags behind the primary by " + std::to_string(primary.offset - offset) + " bytes";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RedisReplicas::Apply(Replica& replica, const std::string& problem, std::int64_t startedMs) {
    std::lock_guard lock(mutex_);
    if (!problem.empty()) {
        replica.leaseUntilMs.store(0, std::memory_order_release);
        replica.passingSinceMs = 0;
        if (replica.readable) {
            spdlog::warn("ranks: replica {} not read ({}); its reads go to the primary",
                         replica.url.Describe(), problem);
        } else if (!replica.told) {
            spdlog::info("ranks: replica {} not read yet ({}); its reads go to the primary",
                         replica.url.Describe(), problem);
        }
        replica.told = true;
        replica.readable = false;
        replica.problem = problem;
        return;
    }
    // Marks the start of an unbroken run of passes. If it starts at 10000, the round started at
    // 11200 makes the replica readable, with a lease until 11450.
    if (replica.passingSinceMs == 0) replica.passingSinceMs = startedMs;
    if (!replica.readable && startedMs - replica.passingSinceMs >= kWarmUpMs) {
        replica.readable = true;
        replica.told = true;
        replica.problem.clear();
        spdlog::info("ranks: replica {} is caught up with the primary; rank reads go to it",
                     replica.url.Describe());
    }
    // The lease counts from before the primary's offset was read.
    if (replica.readable) replica.leaseUntilMs.store(startedMs + kLeaseMs, std::memory_order_release);
}

void RedisReplicas::CheckNow() {
    const std::int64_t started = NowMs();
    PrimaryView primary;
    std::string primaryProblem;
    try {
        const auto info = InfoFields(primary_.Run({"INFO", "replication"}).Text());
        primary.replicationId = Field(info, "master_replid");
        primary.offset = Number(info, "master_repl_offset");
        for (const auto& [key, value] : info) {
            // Keeps numbered keys such as "slave0" and skips others such as "slave_repl_offset".
            if (key.rfind("slave", 0) != 0 || key.find_first_not_of("0123456789", 5) != std::string::npos)
                continue;
            auto entry = ReplicaFields(value);
            if (Field(entry, "state") == "online") primary.online.push_back(std::move(entry));
        }
        if (Field(info, "role") != "master") primaryProblem = "the primary is itself a replica";
        // Held only to the end of the try block; Apply locks the same non-recursive mutex below.
        std::lock_guard lock(mutex_);
        listedAtMs_ = started;
        online_.emplace_back(started, static_cast<int>(primary.online.size()));
        std::erase_if(online_, [&](const auto& seen) { return started - seen.first > kHoldMs; });
    } catch (const RedisError& error) {
        primaryProblem = std::string("the primary cannot be reached: ") + error.what();
    }
    // Also true when the call above threw, as the snapshot then still has its defaults.
    if (primary.replicationId.empty() || primary.offset < 0) {
        if (primaryProblem.empty()) primaryProblem = "the primary names no replication offset";
    }
    for (auto& replica : replicas_) {
        // A problem with the primary is applied to every replica without asking it, which
        // withdraws all leases at once.
        Apply(*replica, primaryProblem.empty() ? Examine(*replica, primary) : primaryProblem, started);
    }
}

// Does nothing while the thread runs; clearing the flag allows a start after Stop.
void RedisReplicas::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { Loop(); });
}

// Waits for a round in progress to finish. Leases are not withdrawn here; they run out within
// kLeaseMs.
void RedisReplicas::Stop() {
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RedisReplicas::Loop() {
    std::unique_lock lock(wakeMutex_);
    while (!stopping_) {
        // The round does network calls, so the lock is released for Stop to set its flag
        // meanwhile.
        lock.unlock();
        CheckNow();
        lock.lock();
        // The period counts from the end of a round, so rounds start further apart than kPeriodMs;
        // the predicate ends the wait early on Stop.
        wake_.wait_for(lock, std::chrono::milliseconds(kPeriodMs), [&] { return stopping_; });
    }
}
