// Operation: the admin command beside a running server, the one-owner lock, settings.
#include <sstream>

#include "app/AdminCommand.h"
#include "db/Database.h"
#include "service/TournamentService.h"
#include "support/TestServer.h"

namespace {

using nlohmann::json;

// Checks the admin commands and the one-server rule against a server that is already running. The
// commands write through a second Database handle on the same URL, and the test calls
// SyncAdminChanges to have the server take those changes up before it looks at the HTTP replies.
// The second test starts another ServerApp on the same database and expects Start to throw while
// the first keeps serving.
class OperationTest : public BackendTest {};

TEST_P(OperationTest, AdminCommandsWorkWhileTheServerRuns) {
    SystemClock wall;
    ManualClock clock(wall.NowMs());  // the admin command uses the wall clock
    ServerSettings settings = TestSettings(db_->Url());
    // An hour leaves room for the 60-second step below, so the tournament is ended by the command
    // and not by time.
    settings.tournamentSeconds = 3600;
    TestServer server(settings, clock);

    std::vector<int> users;
    int tournament = 0;
    for (int i = 0; i < 3; ++i) {
        const auto reply = server.Post("join_tournament", wire::JoinFields("admin-" + std::to_string(i)));
        users.push_back(reply.body["user_data"]["userId"].get<int>());
        tournament = reply.body["tournament_data"]["tournamentId"].get<int>();
    }
    clock.AdvanceSeconds(60);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(server
                      .Post("finish_tournament", {{"tournamentId", tournament},
                                                  {"userId", users[static_cast<std::size_t>(i)]},
                                                  {"score", 1000 + i}})
                      .Status(),
                  0);
    }

    auto database = Database::Open(db_->Url());
    std::ostringstream out;
    std::ostringstream err;
    AdminCommand admin(*database, wall, out, err);
    // Reads the board as the third player, who is neither renamed nor hidden, so the reader's own
    // state does not affect the result.
    auto page = [&] {
        return server
            .Post("get_leaderboard", {{"tournamentId", tournament}, {"userId", users[2]}, {"range_from", 0}})
            .body;
    };

    EXPECT_EQ(admin.RenamePlayer(users[0], "Renamed"), 0) << err.str();
    // Exit code 1 covers both a name that is refused and, on the next line, a userId that does not
    // exist.
    EXPECT_EQ(admin.RenamePlayer(users[0], "G*bad"), 1);
    EXPECT_EQ(admin.RenamePlayer(424242, "Nobody"), 1);
    EXPECT_EQ(admin.HidePlayer(users[1], true), 0) << err.str();
    server.App().Service().SyncAdminChanges();
    json p = page();
    EXPECT_EQ(p["leaderboardMax"], 2);
    EXPECT_EQ(p["leaderboard"][0]["name"], "Renamed");
    // Lower scores rank first: with 1001 hidden, the board is 1000 then 1002, so the third player
    // moves up from rank 3 to 2.
    EXPECT_EQ(p["leaderboard"][1]["userId"], users[2]);
    EXPECT_EQ(p["leaderboard"][1]["rank"], 2);
    const auto hidden =
        server.Post("refresh_tournament_rank", {{"userId", users[1]}, {"tournamentId", tournament}});
    // A hidden player can still ask for a rank and gets 0, which stands outside the ranks that
    // start at 1.
    EXPECT_EQ(hidden.body["rank"], 0);
    EXPECT_EQ(admin.HidePlayer(users[1], false), 0);
    server.App().Service().SyncAdminChanges();
    EXPECT_EQ(page()["leaderboardMax"], 3);

    // Emptying the stream first means that the searches below can match only what this command
    // prints.
    out.str("");
    EXPECT_EQ(admin.ShowPlayer(users[0]), 0);
    EXPECT_NE(out.str().find("Renamed"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("admin-0"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("best 1000"), std::string::npos) << out.str();
    EXPECT_EQ(admin.ShowPlayer(424242), 1);

    out.str("");
    EXPECT_EQ(admin.EndTournament(), 0) << err.str();
    EXPECT_EQ(admin.EndTournament(), 1);  // nothing runs any more
    server.App().Service().SyncAdminChanges();
    clock.AdvanceSeconds(1);
    // The request still names the ended tournament, and the reply must carry a different id, which
    // shows that a new one has begun.
    const auto next =
        server.Post("get_tournament_new_data", {{"userId", users[0]}, {"tournamentId", tournament}});
    ASSERT_EQ(next.Status(), 0);
    EXPECT_NE(next.body["tournament_data"]["tournamentId"], tournament);

    out.str("");
    EXPECT_EQ(admin.ListTournaments(), 0);
    EXPECT_NE(out.str().find("running"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("ended"), std::string::npos) << out.str();
}

TEST_P(OperationTest, ASecondServerOnTheSameDatabaseRefusesToStart) {
    if (GetParam() == TestDatabase::Kind::PostgresRedis) GTEST_SKIP() << "shared ranks let several servers serve";
    ManualClock clock(1'800'000'000'000);
    TestServer first(TestSettings(db_->Url()), clock);
    ServerApp second(TestSettings(db_->Url()), clock);
    try {
        // The refusal comes from Start, not from the constructor, so the object is built outside
        // the try block. The message is checked as well, because a runtime_error for another
        // reason would not prove the lock.
        second.Start();
        FAIL() << "the second server started";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("another quillmere-server already serves"),
                  std::string::npos)
            << error.what();
    }
    // The first one still serves.
    EXPECT_EQ(first.Post("join_tournament", wire::JoinFields("still-here")).Status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, OperationTest, QM_BACKENDS);

}  // namespace
