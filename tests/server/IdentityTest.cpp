// The userId as the only credential: a budget for unknown-userId answers across all
// addresses, one player per device and per social id under concurrent first joins;
// and the database side of staying up: health, a restarted PostgreSQL, old standings.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "service/TournamentService.h"
#include "support/RawConnection.h"
#include "support/TestServer.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs an HTTP server in each test on a hand-advanced clock, so that budget refills, penalties and
// tournament ends come at chosen moments. The budget test goes through PostFrom, which picks the
// loopback source address, since slowing is per address; the other tests use ordinary clients.
// Players are made with join_tournament, and the ids in its reply feed the later requests. The
// recovery tests also use RunSql to cut or drop the database under the running server, which is
// why they are instantiated for PostgreSQL alone.
constexpr std::int64_t kStart = 1'800'000'000'000;

// Escapes each byte that is not a letter or digit as % and two hex digits, high half first: '{' is
// 0x7B, so it becomes %7B. This keeps '&', '=' and '+' inside the JSON from being read as form
// syntax.
std::string PercentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The cast comes first because isalnum is undefined for negative values, and a signed byte
        // above 127 would also give a negative index into kHex.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0) {
            out.push_back(c);
        } else {
            out += '%';
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

// One request from a chosen loopback source address; returns result_packet.status,
// or -HTTP status when the answer had none.
int PostFrom(int port, const std::string& source, const std::string& endpoint, const json& fields) {
    const std::string body = "params=" + PercentEncode(wire::Params(fields));
    RawConnection c(port, source);
    (void)c.Send("POST /tournament/" + endpoint + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body);
    const auto answer = c.Read(3s);
    // With exceptions off, a body that is not JSON parses to a discarded value, which is not an
    // object and so takes the negative return below.
    const json parsed = json::parse(answer.body, nullptr, false);
    // The minus sign keeps HTTP failures apart from game statuses: a bare 404 comes back as -404,
    // while 0 stays the served result.
    if (!parsed.is_object() || !parsed.contains("result_packet")) return -answer.status;
    return parsed["result_packet"]["status"].get<int>();
}

class IdentityTest : public BackendTest {};

TEST_P(IdentityTest, UnknownUserIdsBeyondTheSharedBudgetSlowTheAddressesThatAsk) {
    ManualClock clock(kStart);
    ServerSettings settings = TestSettings(db_->Url());
    settings.unknownIdPerSecond = 1;
    // With the clock standing still nothing refills, so exactly three unknown ids fit and the
    // fourth is the first one over.
    settings.unknownIdBurst = 3;
    settings.unknownIdSlowSeconds = 10;
    settings.unknownIdPenaltySeconds = 60;
    TestServer server(settings, clock);
    const auto joined = server.Post("join_tournament", wire::JoinFields("known-player"));
    const json known = {{"userId", joined.body["user_data"]["userId"]},
                        {"tournamentId", joined.body["tournament_data"]["tournamentId"]}};
    const json unknown = {{"userId", 987654}, {"tournamentId", known["tournamentId"]}};
    const int port = server.Port();

    // The budget is shared: three addresses use it up between them.
    EXPECT_EQ(PostFrom(port, "127.0.1.1", "refresh_tournament_rank", unknown), 10);
    EXPECT_EQ(PostFrom(port, "127.0.1.2", "refresh_tournament_rank", unknown), 10);
    EXPECT_EQ(PostFrom(port, "127.0.1.3", "refresh_tournament_rank", unknown), 10);
    // Beyond it the answer is still the truth, but the address is slowed from then on,
    // for known userIds too (the refusal comes before the userId is looked at).
    EXPECT_EQ(PostFrom(port, "127.0.1.4", "refresh_tournament_rank", unknown), 10);
    // 30 is the slowed answer and 10 the unknown-userId one; a known player getting 30 here shows
    // that the address is judged, not the id.
    EXPECT_EQ(PostFrom(port, "127.0.1.4", "refresh_tournament_rank", known), 30);
    EXPECT_EQ(PostFrom(port, "127.0.1.4", "refresh_tournament_rank", unknown), 30);
    // Others are served as before, and so is an address within the budget.
    EXPECT_EQ(PostFrom(port, "127.0.1.5", "refresh_tournament_rank", known), 0);
    EXPECT_EQ(PostFrom(port, "127.0.1.1", "refresh_tournament_rank", known), 0);
    // A slowed address gets one request per slow interval.
    clock.AdvanceSeconds(10);
    // Ten seconds equal one slow interval, so one request passes and the next, with no time in
    // between, is refused again.
    EXPECT_EQ(PostFrom(port, "127.0.1.4", "refresh_tournament_rank", known), 0);
    EXPECT_EQ(PostFrom(port, "127.0.1.4", "refresh_tournament_rank", known), 30);
    // After the penalty it is served freely again.
    clock.AdvanceSeconds(61);
    // 71 seconds have now passed since the address was slowed, more than the 60 of the penalty, so
    // two requests in a row both succeed.
    EXPECT_EQ(PostFrom(port, "127.0.1.4", "refresh_tournament_rank", known), 0);
    EXPECT_EQ(PostFrom(port, "127.0.1.4", "refresh_tournament_rank", known), 0);

    auto metrics = server.Client().Get("/metrics");
    ASSERT_TRUE(metrics);
    // The newline in the searched text ends the number, so a count of 10 would not match. Only the
    // fourth unknown id was over the budget; the later unknown one was refused before its id
    // counted.
    EXPECT_NE(metrics->body.find("quillmere_unknown_user_over_budget_total 1\n"), std::string::npos)
        << metrics->body;
    // The three are the requests answered with 30: two straight after the slowing and one after
    // the ten-second step.
    EXPECT_NE(metrics->body.find("quillmere_unknown_user_slowed_requests_total 3\n"), std::string::npos);
}

// Runs 24 races, one by device and one by social id in each of 12 rounds. Names carry the round
// number, so each race starts with a player the server has not seen.
TEST_P(IdentityTest, FirstJoinsAtTheSameMomentMakeOnePlayerPerDeviceAndSocialId) {
    ManualClock clock(kStart);
    TestServer server(TestSettings(db_->Url()), clock);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool social : {false, true}) {
            std::atomic<int> ready{0};
            int ids[2] = {0, 0};
            std::vector<std::thread> joins;
            for (int side = 0; side < 2; ++side) {
                // The side is captured by value because the loop changes it while the thread runs;
                // the rest may be references, since both threads are joined before those variables
                // go out of scope.
                joins.emplace_back([&, side] {
                    httplib::Client client("127.0.0.1", server.Port());
                    json fields;
                    if (social) {  // two new devices, one new social account
                        fields = wire::JoinFields("race-s-" + std::to_string(round) + "-" + std::to_string(side));
                        fields["social_id"] = "g:race-" + std::to_string(round);
                    } else {  // one new device twice
                        fields = wire::JoinFields("race-d-" + std::to_string(round));
                    }
                    // Each thread reports in and spins until both have, with client and fields
                    // already built, so the two joins leave as close together as possible.
                    ++ready;
                    while (ready.load() < 2) std::this_thread::yield();
                    const auto reply = wire::Post(client, "join_tournament", fields);
                    EXPECT_EQ(reply.Status(), 0) << reply.body.dump();
                    // Each thread writes only its own array element, and the main thread reads
                    // them after the joins, so no lock is needed.
                    ids[side] = reply.body["user_data"]["userId"].get<int>();
                });
            }
            for (auto& join : joins) join.join();
            EXPECT_EQ(ids[0], ids[1]) << "round " << round << (social ? " (social id)" : " (device)");
        }
    }
}

TEST_P(IdentityTest, OlderTournamentsStandingsDoNotPileUpInMemory) {
    ManualClock clock(kStart);
    ServerSettings settings = TestSettings(db_->Url());
    settings.tournamentSeconds = 60;
    // Without a grace period, the 61-second step in the loop takes each 60-second tournament past
    // its end.
    settings.graceSeconds = 0;
    TestServer server(settings, clock);
    const auto joined = server.Post("join_tournament", wire::JoinFields("old-boards"));
    const int userId = joined.body["user_data"]["userId"].get<int>();
    std::vector<int> tournaments;
    for (int i = 0; i < 8; ++i) {
        // The request names tournament 1 each time; the id that is kept comes from the reply, so
        // the list follows whichever tournament the server hands out.
        const auto data = server.Post("get_tournament_new_data", {{"userId", userId}, {"tournamentId", 1}});
        ASSERT_EQ(data.Status(), 0) << data.body.dump();
        tournaments.push_back(data.body["tournament_data"]["tournamentId"].get<int>());
        clock.AdvanceSeconds(61);
        server.App().Service().Tick();
    }
    // Asking for a rank in each of the eight makes the server need standings of long-ended
    // tournaments, which is what could fill the cache.
    for (const int tournament : tournaments) {
        const auto rank = server.Post("refresh_tournament_rank", {{"userId", userId}, {"tournamentId", tournament}});
        EXPECT_EQ(rank.Status(), 0) << rank.body.dump();
    }
    // The running one, the newest ended one, and the last two older ones asked for.
    EXPECT_LE(server.App().Service().CachedStandings(), 4u);
}

// PostgreSQL only: the server's sessions are cut as a database restart cuts them.
class PostgresRecoveryTest : public BackendTest {};

// Runs one statement on a connection of its own, apart from the server's sessions. A failed
// connection also ends as false, because libpq reports a missing result as a fatal error.
bool RunSql(const std::string& url, const std::string& sql) {
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    // A SELECT reports TUPLES_OK and a command such as DROP DATABASE reports COMMAND_OK, so both
    // count as success.
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(conn);
    return ok;
}

TEST_P(PostgresRecoveryTest, WritesAfterTheDatabaseDroppedEveryConnectionAreNotRefused) {
    ManualClock clock(kStart);
    TestServer server(TestSettings(db_->Url()), clock);
    std::vector<json> players;
    for (int i = 0; i < 4; ++i) {
        const auto joined = server.Post("join_tournament", wire::JoinFields("restart-" + std::to_string(i)));
        players.push_back({{"userId", joined.body["user_data"]["userId"]},
                           {"tournamentId", joined.body["tournament_data"]["tournamentId"]}});
    }
    clock.AdvanceSeconds(120);
    // Leaving out pg_backend_pid() spares the session that runs this, which must survive to return
    // its result.
    ASSERT_TRUE(RunSql(db_->Url(),
                       "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    for (std::size_t i = 0; i < players.size(); ++i) {
        // Each finish is posted once with no retry, so the server itself has to get over the lost
        // sessions. A board of 4 below then shows that no write was lost.
        json finish = players[i];
        finish["score"] = 5000 + static_cast<int>(i);
        EXPECT_EQ(server.Post("finish_tournament", finish).Status(), 0);
    }
    EXPECT_EQ(server.Post("get_leaderboard", {{"userId", players[0]["userId"]},
                                              {"tournamentId", players[0]["tournamentId"]},
                                              {"range_from", 0}})
                  .body["leaderboardMax"],
              4);
    auto health = server.Client().Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST_P(PostgresRecoveryTest, HealthSaysSoWhenTheDatabaseIsGone) {
    ManualClock clock(kStart);
    TestServer server(TestSettings(db_->Url()), clock);
    auto health = server.Client().Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    const std::string url = db_->Url();
    // Takes what follows the last slash, so the URL must end in the database name. The name goes
    // unquoted into the DROP and must therefore be a plain identifier.
    const std::string name = url.substr(url.rfind('/') + 1);
    const std::string admin = std::getenv("QM_TEST_PG_URL");
    // PostgreSQL cannot drop the database a session is connected to, hence the separate admin URL.
    // FORCE ends the server's open sessions, which would otherwise block the drop.
    ASSERT_TRUE(RunSql(admin, "DROP DATABASE " + name + " WITH (FORCE)"));
    health = server.Client().Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_NE(health->body.find("\"database\":\"unreachable\""), std::string::npos) << health->body;
}

INSTANTIATE_TEST_SUITE_P(Backends, IdentityTest, QM_BACKENDS);
INSTANTIATE_TEST_SUITE_P(Backends, PostgresRecoveryTest, testing::Values(TestDatabase::Kind::Postgres), BackendName);

}  // namespace
