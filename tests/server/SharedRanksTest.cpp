// Ranks shared in Redis: start-up without Redis, sets that cannot be trusted, and the
// rate limit that every server spends from. Needs PostgreSQL and Redis (scripts/test-env).
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "http/RedisRateLimiter.h"
#include "rank/RankScoreCodec.h"
#include "rank/RedisClient.h"
#include "rank/RedisReplicas.h"
#include "support/TestServer.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kStart = 1'800'000'000'000;

class SharedRanksTest : public testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<TestDatabase>(TestDatabase::Kind::PostgresRedis);
        if (!db_->Available()) GTEST_SKIP() << db_->SkipReason();
        std::string error;
        redis_ = std::make_unique<RedisClient>(*RedisUrl::Parse(db_->Ranks(), error), 2,
                                               std::chrono::milliseconds(2000));
    }

    std::string Key(const std::string& rest) const { return db_->RanksPrefix() + rest; }

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<RedisClient> redis_;
    ManualClock clock_{kStart};
};

TEST(SharedRanksStart, RedisUnreachableStopsTheStartWithAMessage) {
    ServerSettings settings = TestSettings("postgresql://qm@127.0.0.1:1/none");
    settings.ranks = "redis://127.0.0.1:1";
    for (const int wait : {0, 1}) {
        settings.ranksWaitSeconds = wait;
        ManualClock clock(kStart);
        ServerApp app(settings, clock);
        const auto began = std::chrono::steady_clock::now();
        try {
            app.Start();
            FAIL() << "the server started without Redis";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("cannot connect to Redis at redis://127.0.0.1:1/0"), std::string::npos)
                << text;
            EXPECT_NE(text.find("ranksWaitSeconds"), std::string::npos) << text;
        }
        if (wait > 0) {
            EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(wait));
        }
    }
}

// Copies the log at info level while it lives. Declared before a server, it outlives the
// server's threads.
struct LogCopy {
    std::ostringstream text;
    LogCopy() {
        spdlog::default_logger()->sinks().push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(text));
        spdlog::set_level(spdlog::level::info);
    }
    ~LogCopy() {
        spdlog::set_level(spdlog::level::warn);
        spdlog::default_logger()->sinks().pop_back();
    }
    LogCopy(const LogCopy&) = delete;
    LogCopy& operator=(const LogCopy&) = delete;
};

// A replica that cannot be reached, and a "replica" that is a primary itself (here the
// primary under another name, whose sets change under every write), are never read: the
// server starts, answers every rank from the primary, and says why once for each.
TEST_F(SharedRanksTest, ReplicasThatAreDownOrNoReplicaAreNotRead) {
    std::string error;
    const auto primary = *RedisUrl::Parse(db_->Ranks(), error);
    ServerSettings settings = TestSettings(db_->Url());
    settings.ranksReplicas = {"redis://127.0.0.1:1", "redis://localhost:" + std::to_string(primary.port)};
    LogCopy log;
    {
        TestServer server(settings, clock_);
        std::vector<int> users;
        int tournament = 0;
        for (int i = 0; i < 4; ++i) {
            const auto join =
                server.Post("join_tournament", wire::JoinFields("replica-" + std::to_string(i)));
            ASSERT_EQ(join.Status(), 0) << join.body.dump();
            users.push_back(join.body["user_data"]["userId"].get<int>());
            tournament = join.body["tournament_data"]["tournamentId"].get<int>();
        }
        // Past the warm-up a sound replica would need, then scores and their ranks at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(RedisReplicas::kWarmUpMs + 300));
        clock_.AdvanceSeconds(60);
        for (int i = 0; i < 4; ++i) {
            const json finish = {{"tournamentId", tournament},
                                 {"userId", users[static_cast<std::size_t>(i)]},
                                 {"score", 3000 - 100 * i}};
            ASSERT_EQ(server.Post("finish_tournament", finish).Status(), 0);
            for (int j = 0; j <= i; ++j) {
                const auto rank = server.Post(
                    "refresh_tournament_rank",
                    {{"userId", users[static_cast<std::size_t>(j)]}, {"tournamentId", tournament}});
                EXPECT_EQ(rank.body["rank"], i - j + 1) << rank.body.dump();
            }
        }
        auto metrics = server.Client().Get("/metrics");
        ASSERT_TRUE(metrics);
        EXPECT_NE(metrics->body.find("quillmere_redis_replica_reads 0\n"), std::string::npos);
    }
    // Read once the server and its threads are gone.
    const std::string text = log.text.str();
    EXPECT_NE(text.find("replica redis://127.0.0.1:1/0 not read yet (it cannot be reached"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("replica redis://localhost:" + std::to_string(primary.port) +
                        "/0 not read yet (it is not a replica)"),
              std::string::npos)
        << text;
}

// Whatever stands under the server's keys that it did not write as it writes them is
// rebuilt from the database; keys outside its prefix are left alone.
TEST_F(SharedRanksTest, ForeignOrMisshapenSetsAreRebuiltUnderTheServersPrefix) {
    std::vector<int> users;
    int tournament = 0;
    {
        TestServer server(TestSettings(db_->Url()), clock_);
        for (int i = 0; i < 3; ++i) {
            const auto join = server.Post("join_tournament", wire::JoinFields("shape-" + std::to_string(i)));
            ASSERT_EQ(join.Status(), 0) << join.body.dump();
            users.push_back(join.body["user_data"]["userId"].get<int>());
            tournament = join.body["tournament_data"]["tournamentId"].get<int>();
        }
        clock_.AdvanceSeconds(60);
        for (int i = 0; i < 3; ++i) {
            const json finish = {{"tournamentId", tournament},
                                 {"userId", users[static_cast<std::size_t>(i)]},
                                 {"score", 3000 - i * 100}};
            ASSERT_EQ(server.Post("finish_tournament", finish).Status(), 0);
        }
    }
    const std::string tag = "{t" + std::to_string(tournament) + "}:";
    redis_->Run({"SET", "someone-else:key", "kept"});
    const std::vector<std::pair<const char*, std::vector<RedisClient::Command>>> damages = {
        {"meta gone (Redis emptied)", {{"DEL", Key(tag + "meta")}}},
        {"bests of another type", {{"DEL", Key(tag + "best")}, {"SET", Key(tag + "best"), "not a hash"}}},
        {"a foreign member", {{"ZADD", Key(tag + "rows"), "0", "intruder"}}},
        {"rows of another type", {{"DEL", Key(tag + "rows")}, {"SET", Key(tag + "rows"), "not a set"}}},
        {"a row gone", {{"ZPOPMIN", Key(tag + "rows")}}},
        {"a row that disagrees with its rank",
         {{"ZPOPMIN", Key(tag + "rows")},
          {"ZADD", Key(tag + "rows"), "1", RankScoreCodec::Row(1, users[2])}}},
        {"a row scored apart from its text",
         {{"HSET", Key(tag + "best"), RankScoreCodec::Member(users[0]), RankScoreCodec::Row(1, users[0])},
          {"ZADD", Key(tag + "rows"), "5", RankScoreCodec::Row(1, users[0])},
          {"ZPOPMAX", Key(tag + "rows")}}},
        {"another database's set", {{"HSET", Key(tag + "meta"), "fingerprint", "elsewhere"}}},
        {"another format", {{"HSET", Key(tag + "meta"), "format", "someone-elses-ranks-9"}}},
        {"a wrong best",
         {{"HSET", Key(tag + "best"), RankScoreCodec::Member(users[0]), RankScoreCodec::Row(1, users[0])},
          {"HSET", Key(tag + "meta"), "run", "another-redis"}}},
        // Last: the set an older format kept beside its rows must be gone after the rebuild.
        {"an older format's sets",
         {{"HSET", Key(tag + "meta"), "format", "quillmere-ranks-2"},
          {"ZADD", Key(tag + "ranks"), "1", RankScoreCodec::Member(users[0])}}},
    };
    for (const auto& [what, commands] : damages) {
        for (const auto& command : commands) redis_->Run(command);
        TestServer server(TestSettings(db_->Url()), clock_);
        const auto page = server.Post(
            "get_leaderboard", {{"tournamentId", tournament}, {"userId", users[0]}, {"range_from", 0}});
        ASSERT_EQ(page.Status(), 0) << what << ": " << page.body.dump();
        EXPECT_EQ(page.body["leaderboardMax"], 3) << what;
        ASSERT_EQ(page.body["leaderboard"].size(), 3u) << what;
        EXPECT_EQ(page.body["leaderboard"][0]["score"], 2800) << what;
        EXPECT_EQ(page.body["leaderboard"][2]["userId"], users[0]) << what;
        EXPECT_EQ(page.body["leaderboard"][2]["score"], 3000) << what;
        EXPECT_EQ(page.body["leaderboard"][1]["name"].get<std::string>().rfind("G*", 0), 0u) << what;
    }
    EXPECT_EQ(redis_->Run({"GET", "someone-else:key"}).Text(), "kept");
    EXPECT_EQ(redis_->Run({"EXISTS", Key(tag + "ranks")}).Integer(), 0);
}

// Redis lost while serving: rank answers are refused (503, status 52), nothing crashes,
// and the answers are right again once Redis is back and the set is rebuilt.
TEST_F(SharedRanksTest, RanksEmptiedWhileServingAreRefusedThenRebuilt) {
    TestServer server(TestSettings(db_->Url()), clock_);
    const auto join = server.Post("join_tournament", wire::JoinFields("emptied"));
    const int user = join.body["user_data"]["userId"].get<int>();
    const int tournament = join.body["tournament_data"]["tournamentId"].get<int>();
    clock_.AdvanceSeconds(60);
    ASSERT_EQ(
        server.Post("finish_tournament", {{"tournamentId", tournament}, {"userId", user}, {"score", 2500}})
            .Status(),
        0);
    const std::string tag = "{t" + std::to_string(tournament) + "}:";
    redis_->Run({"DEL", Key(tag + "meta"), Key(tag + "best"), Key(tag + "rows")});
    // Until the keeper has rebuilt it, the rank read is refused, never answered wrong.
    int refused = 0;
    json last;
    for (int i = 0; i < 200; ++i) {
        const auto reply =
            server.Post("refresh_tournament_rank", {{"userId", user}, {"tournamentId", tournament}});
        if (reply.Status() == 0) {
            last = reply.body;
            break;
        }
        EXPECT_EQ(reply.http, 503) << reply.body.dump();
        EXPECT_EQ(reply.Status(), 52) << reply.body.dump();
        ++refused;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(last.is_null()) << "the ranks were not rebuilt";
    EXPECT_EQ(last["rank"], 1);
    EXPECT_EQ(last["best_score"], 2500);
    (void)refused;  // 0 when the keeper won the race to the first read; both are right
}

// The ranks of a tournament that is no longer live are left to expire in Redis.
TEST_F(SharedRanksTest, RanksOfOldTournamentsExpire) {
    ServerSettings settings = TestSettings(db_->Url());
    settings.tournamentSeconds = 60;
    settings.graceSeconds = 0;
    TestServer server(settings, clock_);
    const auto join = server.Post("join_tournament", wire::JoinFields("retired"));
    const int user = join.body["user_data"]["userId"].get<int>();
    const int first = join.body["tournament_data"]["tournamentId"].get<int>();
    for (int i = 0; i < 2; ++i) {
        clock_.AdvanceSeconds(61);
        ASSERT_EQ(
            server.Post("get_tournament_new_data", {{"userId", user}, {"tournamentId", first}}).Status(), 0);
    }
    const std::string meta = Key("{t" + std::to_string(first) + "}:meta");
    long long ttl = -1;
    for (int i = 0; i < 100 && ttl < 0; ++i) {
        ttl = redis_->Run({"PTTL", meta}).Integer();
        if (ttl < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(ttl, 0) << "the first tournament's ranks keep no expiry";
    EXPECT_EQ(redis_->Run({"PTTL", Key("{t" + std::to_string(first + 2) + "}:meta")}).Integer(), -1);
}

// Names and avatars changed through one server show in the pages of another.
TEST_F(SharedRanksTest, ACardChangedThroughOneServerShowsOnTheOther) {
    TestServer a(TestSettings(db_->Url()), clock_);
    TestServer b(TestSettings(db_->Url()), clock_);
    const auto join = a.Post("join_tournament", wire::JoinFields("renamed"));
    const int user = join.body["user_data"]["userId"].get<int>();
    const int tournament = join.body["tournament_data"]["tournamentId"].get<int>();
    clock_.AdvanceSeconds(60);
    ASSERT_EQ(b.Post("finish_tournament", {{"tournamentId", tournament}, {"userId", user}, {"score", 2500}})
                  .Status(),
              0);
    auto firstRow = [&](TestServer& server) {
        const auto page = server.Post("get_leaderboard",
                                      {{"tournamentId", tournament}, {"userId", user}, {"range_from", 0}});
        return page.body["leaderboard"][0];
    };
    EXPECT_EQ(firstRow(b)["name"], join.body["user_data"]["name"]);  // b read the card once
    ASSERT_EQ(a.Post("set_nick_name", {{"userId", user}, {"name", "Renamed"}}).Status(), 0);
    ASSERT_EQ(a.Post("change_avatar", {{"userId", user}, {"avatar", 17}}).Status(), 0);
    json row;
    for (int i = 0; i < 100; ++i) {
        row = firstRow(b);
        if (row["name"] == "Renamed" && row["avatar"] == 17) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(row["name"], "Renamed");
    EXPECT_EQ(row["avatar"], 17);
}

TEST_F(SharedRanksTest, TheRateLimitIsSharedAndKeyedOnTheForwardedClient) {
    ServerSettings settings = TestSettings(db_->Url());
    settings.rateLimitPerSecond = 0.01;  // no refill within the test
    settings.rateLimitBurst = 3;
    settings.trustedProxies = {"127.0.0.1"};
    TestServer a(settings, clock_);
    TestServer b(settings, clock_);
    ServerSettings untrusting = settings;
    untrusting.trustedProxies.clear();
    TestServer c(untrusting, clock_);

    auto post = [](TestServer& server, const std::string& forwardedFor) {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_default_headers({{"X-Forwarded-For", forwardedFor}});
        return wire::Post(client, "refresh_tournament_rank", {{"userId", 1}, {"tournamentId", 1}}).http;
    };
    // One client behind the balancer, its requests spread over two servers: one bucket.
    EXPECT_NE(post(a, "203.0.113.9, 198.51.100.7"), 429);
    EXPECT_NE(post(b, "198.51.100.7"), 429);
    EXPECT_NE(post(a, "10.1.1.1, 198.51.100.7"), 429);  // what the client claimed first is not trusted
    EXPECT_EQ(post(b, "198.51.100.7"), 429);
    EXPECT_EQ(post(a, "198.51.100.7"), 429);
    // Another client still has its own bucket.
    EXPECT_NE(post(b, "198.51.100.8"), 429);
    // A server that trusts no balancer keys on the peer (127.0.0.1), whatever the header.
    for (int i = 0; i < 3; ++i) EXPECT_NE(post(c, "198.51.100." + std::to_string(20 + i)), 429) << i;
    EXPECT_EQ(post(c, "198.51.100.99"), 429);
    // Not an address: the peer counts.
    EXPECT_EQ(post(a, "not-an-address"), 429);
}

// Servers take an address's tokens from Redis in blocks and spend them locally: however
// the requests fall on the servers, together they allow no more than the one bucket.
TEST_F(SharedRanksTest, TokensTakenInBlocksNeverAddUpToMoreThanTheOneBucket) {
    const double rate = 40;
    const double burst = 40;
    RedisRateLimiter a(clock_, rate, burst, *redis_, db_->RanksPrefix());
    RedisRateLimiter b(clock_, rate, burst, *redis_, db_->RanksPrefix());
    ASSERT_GT(a.Block(), 1);
    const auto began = std::chrono::steady_clock::now();
    int allowed = 0;
    for (int i = 0; i < 300; ++i) allowed += (i % 3 == 0 ? b : a).Allow("198.51.100.30") ? 1 : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LE(allowed, static_cast<int>(burst + rate * seconds) + 1) << "in " << seconds << " s";
    // At most a block's remainder stays unspent on each server.
    EXPECT_GE(allowed, static_cast<int>(burst) - 2 * static_cast<int>(a.Block() - 1));
    // A third server that joins now finds the bucket spent as well.
    RedisRateLimiter c(clock_, rate, burst, *redis_, db_->RanksPrefix());
    EXPECT_FALSE(c.Allow("198.51.100.30"));
    EXPECT_TRUE(c.Allow("198.51.100.31"));
}

// Many requests of one address at once take one block between them (and single tokens
// while it is on its way), not one block each, which would drain the shared bucket into
// one server's hands.
TEST_F(SharedRanksTest, ConcurrentRequestsOfOneAddressShareTheBlocksTheyTake) {
    const double burst = 10000;
    RedisRateLimiter limiter(clock_, 1000, burst, *redis_, db_->RanksPrefix());
    ASSERT_EQ(limiter.Block(), 100);
    constexpr int kThreads = 16;
    for (int round = 0; round < 5; ++round) {
        const std::string address = "198.51.100." + std::to_string(40 + round);
        std::atomic<bool> go{false};
        std::atomic<int> refused{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                if (!limiter.Allow(address)) ++refused;
            });
        }
        go = true;
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(refused.load(), 0) << address;
        const auto left = redis_->Run({"HGET", Key("rate:" + address), "tokens"});
        EXPECT_GE(std::stod(left.Text()), burst - 100 - (kThreads - 1)) << address;
    }
}

}  // namespace

namespace {

// The reply tree as text: type letters, texts and numbers, arrays in brackets.
std::string Shape(const RedisReply& reply) {
    switch (reply.type) {
        case RedisReply::Type::Nil:
            return "nil";
        case RedisReply::Type::Status:
            return "+" + reply.text;
        case RedisReply::Type::Error:
            return "-" + reply.text.substr(0, reply.text.find(' '));
        case RedisReply::Type::Integer:
            return ":" + std::to_string(reply.integer);
        case RedisReply::Type::String:
            return "$" + reply.text;
        case RedisReply::Type::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < reply.items.size(); ++i) out += (i ? " " : "") + Shape(reply.items[i]);
            return out + "]";
        }
    }
    return "?";
}

}  // namespace

TEST_F(SharedRanksTest, RepliesOfEveryShapeComeBackAsRedisSentThem) {
    const std::string key = Key("shapes");
    const std::string binary("a\0b\r\nc", 6);
    const auto replies = redis_->Pipeline({
        {"DEL", key},
        {"PING"},
        {"SET", key, binary},
        {"GET", key},
        {"GET", Key("absent")},
        {"INCR", key},
        {"LRANGE", Key("absent"), "0", "-1"},
        {"EVAL", "return {1, {'x', false, {}}, 'y', redis.status_reply('OK')}", "0"},
    });
    std::vector<std::string> shapes;
    for (std::size_t i = 1; i < replies.size(); ++i) shapes.push_back(Shape(replies[i]));  // after DEL's count
    const std::vector<std::string> expected = {
        "+PONG", "+OK", "$" + binary, "nil", "-ERR", "[]", "[:1 [$x nil []] $y +OK]"};
    EXPECT_EQ(shapes, expected);
    // A transaction's replies arrive nested in EXEC's and are handed back one by one.
    const auto inside = redis_->Transaction({{"SET", key, "7"}, {"INCRBY", key, "5"}, {"MGET", key, Key("absent")}});
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_EQ(Shape(inside[0]), "+OK");
    EXPECT_EQ(Shape(inside[1]), ":12");
    EXPECT_EQ(Shape(inside[2]), "[$12 nil]");
    (void)redis_->Run({"DEL", key});
}
