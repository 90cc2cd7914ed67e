// Several servers on one PostgreSQL with the ranks in Redis, behind HAProxy, all real
// processes from scripts/cluster-up (each server reads ranks and pages from a Redis
// replica of its own): the same ranks from every server under concurrent writes, a read
// right after an answered write, and what a killed server, a killed or frozen replica,
// an emptied Redis and a restarted PostgreSQL do.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "rank/RedisClient.h"
#include "support/Cluster.h"
#include "support/Wire.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kSettings = R"("rateLimitPerSecond": 1e9, "rateLimitBurst": 1e9, "accessLog": false)";

struct Player {
    int userId = 0;
    int tournament = 0;
};

std::unique_ptr<httplib::Client> ClientTo(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(3);
    client->set_read_timeout(10);
    return client;
}

Player Join(httplib::Client& client, const std::string& device) {
    const auto reply = wire::Post(client, "join_tournament", wire::JoinFields(device));
    EXPECT_EQ(reply.Status(), 0) << reply.error << reply.body.dump();
    if (reply.Status() != 0) return {};
    return {reply.body["user_data"]["userId"].get<int>(),
            reply.body["tournament_data"]["tournamentId"].get<int>()};
}

wire::Reply Finish(httplib::Client& client, const Player& player, int score) {
    return wire::Post(client, "finish_tournament",
                      {{"tournamentId", player.tournament}, {"userId", player.userId}, {"score", score}});
}

// A counter from the server's /metrics; -1 when it cannot be read.
long long Metric(int port, const std::string& name) {
    auto client = ClientTo(port);
    const auto reply = client->Get("/metrics");
    if (!reply || reply->status != 200) return -1;
    const auto at = reply->body.find("\n" + name + " ");
    if (at == std::string::npos) return -1;
    return std::atoll(reply->body.c_str() + at + name.size() + 2);
}

class ClusterTest : public testing::Test {
protected:
    void Start(int servers) {
        cluster_ = std::make_unique<Cluster>(servers, kSettings);
        if (!cluster_->SkipReason().empty()) GTEST_SKIP() << cluster_->SkipReason();
        ASSERT_TRUE(cluster_->Up()) << cluster_->Error();
        balancer_ = ClientTo(cluster_->BalancerPort());
    }

    std::vector<Player> JoinMany(int count, const std::string& prefix) {
        std::vector<Player> players;
        for (int i = 0; i < count; ++i) players.push_back(Join(*balancer_, prefix + std::to_string(i)));
        return players;
    }

    // Every server answers each player's rank and best as a sort of what PostgreSQL
    // stores, and pages (with leaderboardMax) in that order. Empty when all agree.
    std::string Disagreements(const std::vector<Player>& players, const std::vector<int>& ports) {
        const int tournament = players.front().tournament;
        const auto stored = cluster_->StoredStandings(tournament);
        std::map<int, std::pair<int, int>> expected;  // userId -> rank, best
        for (std::size_t i = 0; i < stored.size(); ++i) {
            expected[stored[i].userId] = {static_cast<int>(i) + 1, stored[i].score};
        }
        std::string problems;
        for (const int port : ports) {
            auto client = ClientTo(port);
            for (const auto& player : players) {
                const auto reply = wire::Post(*client, "refresh_tournament_rank",
                                              {{"userId", player.userId}, {"tournamentId", tournament}});
                const auto want = expected.count(player.userId) ? expected[player.userId] : std::pair{0, 0};
                if (reply.Status() != 0 || reply.body["rank"] != want.first ||
                    reply.body["best_score"] != want.second) {
                    problems += "port " + std::to_string(port) + " user " + std::to_string(player.userId) +
                                ": want rank " + std::to_string(want.first) + " best " +
                                std::to_string(want.second) + ", got " + reply.body.dump() + "\n";
                }
            }
            for (std::size_t from = 0;; from += 50) {
                const auto page = wire::Post(*client, "get_leaderboard",
                                             {{"tournamentId", tournament},
                                              {"userId", players.front().userId},
                                              {"range_from", static_cast<int>(from)}});
                if (page.Status() != 0 || page.body["leaderboardMax"] != static_cast<int>(stored.size())) {
                    problems += "port " + std::to_string(port) + " page " + std::to_string(from) + ": " +
                                page.body.dump().substr(0, 200) + "\n";
                    break;
                }
                const auto& rows = page.body["leaderboard"];
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const RankEntry& want = stored[from + i];
                    if (rows[i]["rank"] != static_cast<int>(from + i + 1) || rows[i]["score"] != want.score) {
                        problems += "port " + std::to_string(port) + " row " + std::to_string(from + i) +
                                    ": " + rows[i].dump() + "\n";
                    }
                }
                if (rows.size() < 50) break;
            }
        }
        return problems;
    }

    // Repairs and rebuilds take a moment: asks again until every server agrees.
    void ExpectAgreementWithin(const std::vector<Player>& players, const std::vector<int>& ports,
                               int seconds) {
        std::string problems;
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        do {
            problems = Disagreements(players, ports);
            if (problems.empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        } while (Clock::now() < deadline);
        ADD_FAILURE() << problems.substr(0, 4000);
    }

    // Until a page read through each server goes to that server's replica (a replica is
    // read once it has been checked caught up for a while); false after `seconds`.
    [[nodiscard]] bool ReadsGoToReplicas(const std::vector<int>& ports, const Player& asker, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        for (const int port : ports) {
            auto client = ClientTo(port);
            for (;;) {
                const long long before = Metric(port, "quillmere_redis_replica_reads");
                (void)wire::Post(*client, "get_leaderboard",
                                 {{"tournamentId", asker.tournament}, {"userId", asker.userId}, {"range_from", 0}});
                if (before >= 0 && Metric(port, "quillmere_redis_replica_reads") > before) break;
                if (Clock::now() > deadline) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return true;
    }

    std::unique_ptr<Cluster> cluster_;
    std::unique_ptr<httplib::Client> balancer_;
};

// Calls of one Redis command that a Redis process has run (INFO commandstats).
long long CommandCalls(int port, const std::string& command) {
    RedisClient redis(RedisUrl{"127.0.0.1", port, 0, ""}, 1, std::chrono::milliseconds(2000));
    const std::string stats = redis.Run({"INFO", "commandstats"}).Text();
    const auto at = stats.find("cmdstat_" + command + ":calls=");
    return at == std::string::npos ? 0 : std::atoll(stats.c_str() + at + command.size() + 15);
}

TEST_F(ClusterTest, TwoServersAnswerTheSameRanksPagesAndMaxUnderConcurrentWrites) {
    Start(2);
    if (HasFatalFailure() || IsSkipped()) return;
    const std::vector<int> ports = {cluster_->ServerPort(1), cluster_->ServerPort(2)};
    const Player asker = Join(*balancer_, "pair-reader");
    ASSERT_TRUE(ReadsGoToReplicas(ports, asker, 20));
    const long long replicaPages = CommandCalls(cluster_->ReplicaPort(1), "zrange") +
                                   CommandCalls(cluster_->ReplicaPort(2), "zrange");
    // Players join through one server and send scores through both; few distinct scores,
    // so ties (broken by the time reached, then userId) are everywhere.
    std::vector<std::vector<Player>> groups(8);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            auto join = ClientTo(ports[static_cast<std::size_t>(t % 2)]);
            for (int i = 0; i < 25; ++i)
                groups[static_cast<std::size_t>(t)].push_back(
                    Join(*join, "pair-" + std::to_string(t) + "-" + std::to_string(i)));
            std::vector<std::unique_ptr<httplib::Client>> clients;
            for (const int port : ports) clients.push_back(ClientTo(port));
            std::mt19937 random(static_cast<unsigned>(t));
            for (int round = 0; round < 6; ++round) {
                for (const auto& player : groups[static_cast<std::size_t>(t)]) {
                    const int score = 500 + static_cast<int>(random() % 5) * 10;
                    if (Finish(*clients[(static_cast<std::size_t>(round) + player.userId) % 2], player, score)
                            .Status() != 0) {
                        ++failures;
                    }
                }
            }
        });
    }
    // Readers through both servers meanwhile, from their replicas: every page answers.
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        std::vector<std::unique_ptr<httplib::Client>> clients;
        for (const int port : ports) clients.push_back(ClientTo(port));
        for (int i = 0; writing; ++i) {
            const auto page =
                wire::Post(*clients[static_cast<std::size_t>(i % 2)], "get_leaderboard",
                           {{"tournamentId", asker.tournament}, {"userId", asker.userId}, {"range_from", 0}});
            if (page.Status() != 0) ++failures;
        }
    });
    for (auto& thread : threads) thread.join();
    writing = false;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    std::vector<Player> players;
    for (const auto& group : groups) players.insert(players.end(), group.begin(), group.end());
    ASSERT_EQ(players.size(), 200u);
    EXPECT_GT(CommandCalls(cluster_->ReplicaPort(1), "zrange") + CommandCalls(cluster_->ReplicaPort(2), "zrange"),
              replicaPages + 20)
        << "the pages read during the writes did not come from the replicas; server 1 logged:\n"
        << cluster_->ServerLog(1);
    ExpectAgreementWithin(players, ports, 0);
}

TEST_F(ClusterTest, AReadRightAfterAnAnsweredWriteSeesItAlsoWithAReplicaCutOffOrFrozen) {
    Start(2);
    if (HasFatalFailure() || IsSkipped()) return;
    const std::vector<int> ports = {cluster_->ServerPort(1), cluster_->ServerPort(2)};
    const auto players = JoinMany(10, "fresh-");
    ASSERT_TRUE(ReadsGoToReplicas(ports, players.front(), 20));
    auto writer = ClientTo(ports[0]);
    auto reader = ClientTo(ports[1]);
    // Each score is a new best that moves the player past others; the other server,
    // reading from its own replica, must answer it at once.
    int score = 990;
    auto writeThenRead = [&](int rounds, const char* phase) {
        int stale = 0;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& player : players) {
                score -= 1;
                const auto wrote = Finish(*writer, player, score);
                ASSERT_EQ(wrote.Status(), 0) << phase << " " << wrote.body.dump();
                const auto read = wire::Post(*reader, "refresh_tournament_rank",
                                             {{"userId", player.userId}, {"tournamentId", player.tournament}});
                ASSERT_EQ(read.Status(), 0) << phase << " " << read.body.dump();
                if (read.body["best_score"] != score || read.body["rank"] != wrote.body["rank"]) {
                    if (++stale < 5)
                        ADD_FAILURE() << phase << ": answered " << wrote.body.dump() << ", then read "
                                      << read.body.dump();
                }
            }
        }
        EXPECT_EQ(stale, 0) << phase;
    };
    const long long readsBefore = CommandCalls(cluster_->ReplicaPort(2), "hget");
    writeThenRead(15, "replicas running");
    EXPECT_GE(CommandCalls(cluster_->ReplicaPort(2), "hget"), readsBefore + 100)
        << "the reads after the writes did not come from server 2's replica";
    // A replica cut off from its primary still answers, from before the cut. The writes
    // are not confirmed by it, so they wait out its lease; its server reads from the
    // primary meanwhile, and no read goes back in time.
    RedisClient replica(RedisUrl{"127.0.0.1", cluster_->ReplicaPort(2), 0, ""}, 1, std::chrono::milliseconds(2000));
    (void)replica.Run({"REPLICAOF", "NO", "ONE"});
    writeThenRead(2, "replica 2 cut off");
    (void)replica.Run({"REPLICAOF", "127.0.0.1", std::to_string(cluster_->PrimaryPort())});
    writeThenRead(1, "replica 2 following again");
    ASSERT_TRUE(ReadsGoToReplicas({ports[1]}, players.front(), 20));
    // A frozen one answers nothing at all: the same, and its reads time out to the primary.
    cluster_->PauseReplica(2, true);
    writeThenRead(1, "replica 2 frozen");
    cluster_->PauseReplica(2, false);
    ASSERT_TRUE(ReadsGoToReplicas({ports[1]}, players.front(), 20));
    writeThenRead(2, "replica 2 read again");
}

TEST_F(ClusterTest, AServerKilledDuringABurstLosesNoAnsweredScore) {
    Start(2);
    if (HasFatalFailure() || IsSkipped()) return;
    const auto players = JoinMany(64, "burst-");
    // Each finish is a new best (scores fall), so each answered one is a durable write.
    std::mutex mutex;
    std::map<int, int> answered;  // userId -> lowest score answered with status 0
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            auto client = ClientTo(cluster_->BalancerPort());
            for (int score = 1000; running && score > 600; --score) {
                for (std::size_t i = static_cast<std::size_t>(t); i < players.size(); i += 8) {
                    const auto reply = Finish(*client, players[i], score);
                    if (reply.Status() == 0) {
                        std::lock_guard lock(mutex);
                        auto& best = answered.try_emplace(players[i].userId, score).first->second;
                        best = std::min(best, score);
                    }
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cluster_->KillServer(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    running = false;
    for (auto& thread : threads) thread.join();

    const auto stored = cluster_->StoredStandings(players.front().tournament);
    std::map<int, int> storedBest;
    for (const auto& entry : stored) storedBest[entry.userId] = entry.score;
    ASSERT_FALSE(answered.empty());
    for (const auto& [userId, score] : answered) {
        ASSERT_TRUE(storedBest.count(userId)) << "an answered score of " << userId << " is not stored";
        EXPECT_LE(storedBest[userId], score) << userId;
    }
    // The survivor, and the killed server once it is back, answer what is stored
    // (writes committed just before the kill are repaired from their pending marks).
    ASSERT_TRUE(cluster_->StartServer(1));
    ExpectAgreementWithin(players, {cluster_->ServerPort(2)}, 15);
    ExpectAgreementWithin(players, {cluster_->ServerPort(1)}, 15);
}

// Drives writes and reads through the balancer while `fault` runs; every answer must be
// a success or a clear refusal (HTTP 503 with status 51 or 52). Returns the refusals.
int UnderLoad(const std::vector<Player>& players, const std::function<void()>& fault, std::atomic<int>& wrong,
              int balancerPort) {
    std::atomic<bool> running{true};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            auto client = ClientTo(balancerPort);
            for (int score = 900; running && score > 520; --score) {
                for (std::size_t i = static_cast<std::size_t>(t); i < players.size() && running; i += 6) {
                    const auto reply = t % 2 == 0 ? Finish(*client, players[i], score)
                                                  : wire::Post(*client, "get_leaderboard",
                                                               {{"tournamentId", players[i].tournament},
                                                                {"userId", players[i].userId},
                                                                {"range_from", 0}});
                    if (reply.Status() == 0) continue;
                    if (reply.http == 503 && (reply.Status() == 51 || reply.Status() == 52)) {
                        ++refused;
                    } else {
                        ++wrong;
                        if (wrong < 5)
                            ADD_FAILURE() << reply.http << " " << reply.error << " " << reply.body.dump();
                    }
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    fault();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    running = false;
    for (auto& thread : threads) thread.join();
    return refused.load();
}

TEST_F(ClusterTest, RedisRestartedEmptyIsRefusedWhileRebuildingThenRight) {
    Start(2);
    if (HasFatalFailure() || IsSkipped()) return;
    const auto players = JoinMany(48, "redis-");
    for (const auto& player : players) ASSERT_EQ(Finish(*balancer_, player, 950).Status(), 0);
    std::atomic<int> wrong{0};
    const int refused = UnderLoad(
        players,
        [&] {
            cluster_->KillRedis();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(cluster_->StartRedis());
        },
        wrong, cluster_->BalancerPort());
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(refused, 0) << "Redis was gone for 300 ms and no request was refused";
    ExpectAgreementWithin(players, {cluster_->ServerPort(1), cluster_->ServerPort(2)}, 15);
}

TEST_F(ClusterTest, AReplicaKilledDuringLoadIsSkippedWithoutRefusalsThenReadAgain) {
    Start(2);
    if (HasFatalFailure() || IsSkipped()) return;
    const std::vector<int> ports = {cluster_->ServerPort(1), cluster_->ServerPort(2)};
    const auto players = JoinMany(48, "replica-");
    for (const auto& player : players) ASSERT_EQ(Finish(*balancer_, player, 950).Status(), 0);
    ASSERT_TRUE(ReadsGoToReplicas(ports, players.front(), 20));
    std::atomic<int> wrong{0};
    const int refused = UnderLoad(
        players,
        [&] {
            cluster_->KillReplica(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ASSERT_TRUE(cluster_->StartReplica(1));
        },
        wrong, cluster_->BalancerPort());
    EXPECT_EQ(wrong.load(), 0);
    // The primary answers while the replica is away: nothing to refuse.
    EXPECT_EQ(refused, 0);
    const std::string log = cluster_->ServerLog(1);
    const std::string gone = "replica redis://127.0.0.1:" + std::to_string(cluster_->ReplicaPort(1)) + "/0 not read";
    EXPECT_NE(log.find(gone), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    // The restarted replica copies the primary and is read again.
    ASSERT_TRUE(ReadsGoToReplicas({ports[0]}, players.front(), 20));
    const std::string back = cluster_->ServerLog(1);
    EXPECT_NE(back.find("caught up with the primary", back.find(gone)), std::string::npos);
    ExpectAgreementWithin(players, ports, 5);
}

TEST_F(ClusterTest, PostgresRestartedIsRefusedClearlyAndServedAgainWithoutRestarts) {
    Start(2);
    if (HasFatalFailure() || IsSkipped()) return;
    const auto players = JoinMany(48, "pg-");
    for (const auto& player : players) ASSERT_EQ(Finish(*balancer_, player, 950).Status(), 0);
    std::atomic<int> wrong{0};
    (void)UnderLoad(
        players, [&] { ASSERT_TRUE(cluster_->RestartPostgres()); }, wrong, cluster_->BalancerPort());
    EXPECT_EQ(wrong.load(), 0);
    // Writes go through on both servers again, with no server restarted.
    for (const int port : {cluster_->ServerPort(1), cluster_->ServerPort(2)}) {
        auto client = ClientTo(port);
        wire::Reply reply;
        for (int i = 0; i < 50 && reply.Status() != 0; ++i) {
            reply = Finish(*client, players[static_cast<std::size_t>(port % 7)], 510 + i % 2);
            if (reply.Status() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_EQ(reply.Status(), 0) << reply.body.dump();
    }
    ExpectAgreementWithin(players, {cluster_->ServerPort(1), cluster_->ServerPort(2)}, 15);
}

}  // namespace
