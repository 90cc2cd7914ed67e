// A whole tournament's life on a hand-driven clock, on every backend.
#include <set>

#include "support/TestServer.h"

namespace {

using nlohmann::json;

// A fixed start makes remaining times exact numbers: the clock moves only when a test advances it,
// so checks can compare seconds with equality.
constexpr std::int64_t kStart = 1'800'000'000'000;  // ms

// Adds nothing to its base; it gives the suite its own name, which the TEST_P bodies and the
// instantiation at the end must share. The bodies take db_ from the base.
class TournamentLifeTest : public BackendTest {};

// Keeps the whole join reply beside the id, because tests read the user and tournament parts of it
// later.
struct Player {
    int userId = 0;
    json join;
};

// Uses EXPECT because gtest's ASSERT macros return without a value and so only compile in void
// functions. Joining again with a known device string returns the same player, which the later
// reward checks rely on.
Player Join(TestServer& server, const std::string& device, int avatar = 5) {
    const auto reply = server.Post("join_tournament", wire::JoinFields(device, avatar));
    EXPECT_EQ(reply.http, 200) << reply.error;
    EXPECT_EQ(reply.Status(), 0) << reply.body.dump();
    return Player{reply.body["user_data"]["userId"].get<int>(), reply.body};
}

// For scores that must be accepted: any status but 0 fails the test. A post expected to be refused
// has to go through server.Post directly, as the late score below does.
json Finish(TestServer& server, int tournamentId, int userId, int score) {
    const auto reply = server.Post("finish_tournament",
                                   {{"tournamentId", tournamentId}, {"userId", userId}, {"score", score}});
    EXPECT_EQ(reply.Status(), 0) << reply.body.dump();
    return reply.body;
}

// One continuous story: standings, clock and ids carry over from step to step, so moving or adding
// a score or a clock advance changes the ranks, times and rewards expected further down.
TEST_P(TournamentLifeTest, JoinFinishRankPageEndRewardAcceptAndNext) {
    ManualClock clock(kStart);
    ServerSettings settings = TestSettings(db_->Url());
    settings.tournamentSeconds = 3600;
    settings.graceSeconds = 60;
    // Small enough to meet the edges: three scored players need two pages of two, and four
    // finishers for three rewards leave one without.
    settings.leaderboardPageSize = 2;
    settings.rewardRanks = 3;
    settings.refreshTime = 45;
    TestServer server(settings, clock);

    // Join: fresh players with random ids and placeholder names, the running tournament.
    Player a = Join(server, "device-a", 3);
    Player b = Join(server, "device-b");
    Player c = Join(server, "device-c");
    Player d = Join(server, "device-d");
    const std::set<int> ids = {a.userId, b.userId, c.userId, d.userId};
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_GT(*ids.begin(), 0);
    const json& user = a.join["user_data"];
    // rfind from position 0 can only match at the very start, so 0 means the name begins with G*
    // and any other name gives npos.
    EXPECT_EQ(user["name"].get<std::string>().rfind("G*", 0), 0u) << user.dump();
    EXPECT_EQ(user["avatar"], 3);
    EXPECT_EQ(user["country"], "de");
    EXPECT_EQ(user["rank"], 0);
    EXPECT_EQ(user["score"], 0);
    EXPECT_EQ(a.join["refresh_time"], 45);
    const json& t1 = a.join["tournament_data"];
    const int tournament1 = t1["tournamentId"].get<int>();
    EXPECT_EQ(t1["tournamentTimeLeft"], 3600);
    EXPECT_EQ(t1["rewardId"], 0);
    // The ASSERT inside leaves only this lambda, not the test. The levels must be five different
    // ones, each within its own round's band, both ends included.
    auto expectLevels = [&](const json& tournament) {
        const auto levels = tournament["roundDatas"].get<std::vector<int>>();
        ASSERT_EQ(levels.size(), 5u);
        EXPECT_EQ(std::set<int>(levels.begin(), levels.end()).size(), 5u);
        for (std::size_t round = 0; round < 5; ++round) {
            EXPECT_GE(levels[round], settings.roundBands[round].first);
            EXPECT_LE(levels[round], settings.roundBands[round].second);
        }
    };
    expectLevels(t1);

    // Finish twice: the best (lowest) score is kept; ties go to who reached it first.
    clock.AdvanceSeconds(200);
    json r = Finish(server, tournament1, a.userId, 9000);
    EXPECT_EQ(r["best_score"], 9000);
    EXPECT_EQ(r["rank"], 1);
    r = Finish(server, tournament1, a.userId, 9500);
    EXPECT_EQ(r["best_score"], 9000);
    EXPECT_EQ(r["rank"], 1);
    // The clock stands still by itself; this second is what puts b's 9000 (at 201 s) after a's (at
    // 200 s), so that the tie has a defined order.
    clock.AdvanceSeconds(1);
    r = Finish(server, tournament1, b.userId, 9000);
    EXPECT_EQ(r["best_score"], 9000);
    EXPECT_EQ(r["rank"], 2);
    r = Finish(server, tournament1, c.userId, 8000);
    EXPECT_EQ(r["rank"], 1);

    auto refresh = [&](int userId) {
        const auto reply =
            server.Post("refresh_tournament_rank", {{"userId", userId}, {"tournamentId", tournament1}});
        EXPECT_EQ(reply.Status(), 0) << reply.body.dump();
        return reply.body;
    };
    // c's 8000 moved the two tied players down by one: c 1, a 2, b 3. d has joined but not
    // finished, which reads as rank 0 and best score 0, not as an error.
    EXPECT_EQ(refresh(a.userId)["rank"], 2);
    EXPECT_EQ(refresh(b.userId)["rank"], 3);
    EXPECT_EQ(refresh(d.userId)["rank"], 0);
    EXPECT_EQ(refresh(d.userId)["best_score"], 0);

    // Name and avatar changes show in the leaderboard.
    EXPECT_EQ(server.Post("set_nick_name", {{"userId", c.userId}, {"name", "  Cleo <b>  "}}).Status(), 0);
    EXPECT_EQ(server.Post("change_avatar", {{"userId", c.userId}, {"avatar", 30}}).Status(), 0);

    // Pages of two; only the asker's own row carries an id.
    auto page = [&](int asker, int from) {
        const auto reply = server.Post(
            "get_leaderboard", {{"tournamentId", tournament1}, {"userId", asker}, {"range_from", from}});
        EXPECT_EQ(reply.Status(), 0) << reply.body.dump();
        return reply.body;
    };
    json p = page(a.userId, 0);
    EXPECT_EQ(p["leaderboardMax"], 3);
    ASSERT_EQ(p["leaderboard"].size(), 2u);
    EXPECT_EQ(p["leaderboard"][0]["rank"], 1);
    EXPECT_EQ(p["leaderboard"][0]["userId"], 0);
    // The outer spaces sent with the name are gone, while the inner text, angle brackets included,
    // comes back unchanged.
    EXPECT_EQ(p["leaderboard"][0]["name"], "Cleo <b>");
    EXPECT_EQ(p["leaderboard"][0]["avatar"], 30);
    EXPECT_EQ(p["leaderboard"][0]["score"], 8000);
    EXPECT_EQ(p["leaderboard"][1]["rank"], 2);
    EXPECT_EQ(p["leaderboard"][1]["userId"], a.userId);
    EXPECT_EQ(p["leaderboard"][1]["country"], "de");
    p = page(d.userId, 2);
    ASSERT_EQ(p["leaderboard"].size(), 1u);
    EXPECT_EQ(p["leaderboard"][0]["rank"], 3);
    EXPECT_EQ(p["leaderboard"][0]["userId"], 0);
    EXPECT_EQ(p["leaderboard"][0]["score"], 9000);
    // Starting at or past the end is no error: the page is empty and leaderboardMax still reports
    // all 3 rows.
    EXPECT_TRUE(page(d.userId, 3)["leaderboard"].empty());
    EXPECT_EQ(page(d.userId, 1000)["leaderboardMax"], 3);

    // The end: the next tournament runs at once; scores for the old one count during grace.
    clock.AdvanceSeconds(3600 - 201 + 10);
    // The clock is now at 3610 s, 10 s into the second tournament and within the first one's 60 s
    // of grace, hence the 3590 s left below.
    const auto next =
        server.Post("get_tournament_new_data", {{"userId", a.userId}, {"tournamentId", tournament1}});
    ASSERT_EQ(next.Status(), 0) << next.body.dump();
    const json& t2 = next.body["tournament_data"];
    const int tournament2 = t2["tournamentId"].get<int>();
    EXPECT_NE(tournament2, tournament1);
    expectLevels(t2);
    EXPECT_EQ(t2["tournamentTimeLeft"], 3600 - 10);
    EXPECT_EQ(next.body["best_score"], 0);
    EXPECT_EQ(next.body["rank"], 0);
    EXPECT_EQ(t2["rewardId"], 0);  // not before the grace period is over
    // d's first score arrives after the end but still counts, giving the final order d 7000, c
    // 8000, a 9000, b 9000.
    r = Finish(server, tournament1, d.userId, 7000);
    EXPECT_EQ(r["rank"], 1);

    // Grace over: the old tournament is closed to scores and rewards go to ranks 1 to 3.
    clock.AdvanceSeconds(61);
    // At 3671 s the grace, which ended at 3660 s, is over. The refusal comes as HTTP 200 with
    // status 12. Had 600 counted, b would lead; the missing reward for b below shows that it did
    // not.
    const auto late = server.Post("finish_tournament",
                                  {{"tournamentId", tournament1}, {"userId", b.userId}, {"score", 600}});
    EXPECT_EQ(late.http, 200);
    EXPECT_EQ(late.Status(), 12);

    const json joinA = Join(server, "device-a").join;
    EXPECT_EQ(joinA["user_data"]["userId"], a.userId);
    EXPECT_EQ(joinA["tournament_data"]["tournamentId"], tournament2);
    const int rewardA = joinA["tournament_data"]["rewardId"].get<int>();
    EXPECT_GT(rewardA, 0);
    EXPECT_EQ(joinA["tournament_data"]["rewardRank"], 3);
    EXPECT_EQ(Join(server, "device-d").join["tournament_data"]["rewardRank"], 1);
    EXPECT_EQ(Join(server, "device-c").join["tournament_data"]["rewardRank"], 2);
    EXPECT_EQ(Join(server, "device-b").join["tournament_data"]["rewardId"], 0);

    // Accept: only by its owner, only once, then never offered again.
    auto accept = [&](int userId, int rewardId) {
        return server
            .Post("accept_tournament_reward",
                  {{"tournamentId", tournament2}, {"userId", userId}, {"rewardId", rewardId}})
            .Status();
    };
    // The wrong player goes first, so the owner's success on the next line also shows that a
    // refused attempt does not use the reward up.
    EXPECT_EQ(accept(b.userId, rewardA), 18);
    EXPECT_EQ(accept(a.userId, rewardA), 0);
    EXPECT_EQ(accept(a.userId, rewardA), 19);
    EXPECT_EQ(Join(server, "device-a").join["tournament_data"]["rewardId"], 0);
    const auto again =
        server.Post("get_tournament_new_data", {{"userId", a.userId}, {"tournamentId", tournament2}});
    EXPECT_EQ(again.body["tournament_data"]["rewardId"], 0);

    // The old tournament's standings stay readable.
    EXPECT_EQ(refresh(d.userId)["rank"], 1);
}

TEST_P(TournamentLifeTest, SocialIdFindsTheSamePlayerOnANewDevice) {
    ManualClock clock(kStart);
    TestServer server(TestSettings(db_->Url()), clock);
    // A null social id leaves out both social_id and name, so the server has only the device to go
    // by.
    auto join = [&](const std::string& device, const char* social) {
        json fields = wire::JoinFields(device);
        if (social) {
            fields["social_id"] = social;
            fields["name"] = "Games Name";
        }
        const auto reply = server.Post("join_tournament", fields);
        EXPECT_EQ(reply.Status(), 0) << reply.body.dump();
        return reply.body["user_data"]["userId"].get<int>();
    };
    const int first = join("phone-1", "g:alice");
    // phone-2 has not been seen before, so only the account can lead to the first player. This
    // join also ties the device to that player, which the next check needs.
    EXPECT_EQ(join("phone-2", "g:alice"), first);  // new device, same account
    EXPECT_EQ(join("phone-2", nullptr), first);    // the device now belongs to the player
    EXPECT_EQ(join("phone-1", nullptr), first);
    EXPECT_NE(join("phone-3", nullptr), first);  // an unknown device is a new player
    // The account outweighs the device: phone-1 belongs to the first player, yet a new account on
    // it gives someone else.
    EXPECT_NE(join("phone-1", "g:bob"), first);  // another account on a known device
}

// The inner block destroys the first server before the second starts on the same database and
// clock, so nothing held in the first server's memory can supply the ranks.
TEST_P(TournamentLifeTest, RanksSurviveARestart) {
    ManualClock clock(kStart);
    std::vector<int> users;
    int tournament = 0;
    {
        TestServer server(TestSettings(db_->Url()), clock);
        for (int i = 0; i < 5; ++i) {
            Player p = Join(server, "restart-" + std::to_string(i));
            users.push_back(p.userId);
            tournament = p.join["tournament_data"]["tournamentId"].get<int>();
        }
        clock.AdvanceSeconds(120);
        for (int i = 0; i < 5; ++i)
            Finish(server, tournament, users[static_cast<std::size_t>(i)], 5000 - i * 100);
    }
    TestServer again(TestSettings(db_->Url()), clock);
    const auto reply = again.Post("get_leaderboard",
                                  {{"tournamentId", tournament}, {"userId", users[0]}, {"range_from", 0}});
    ASSERT_EQ(reply.Status(), 0) << reply.body.dump();
    EXPECT_EQ(reply.body["leaderboardMax"], 5);
    // Scores run 5000, 4900, 4800, 4700, 4600 in join order and the lowest leads, so the last to
    // join is first and users[0] is fifth. users[0] is also the asker, so that row shows its id.
    EXPECT_EQ(reply.body["leaderboard"][0]["score"], 4600);
    EXPECT_EQ(reply.body["leaderboard"][4]["userId"], users[0]);
    EXPECT_EQ(reply.body["leaderboard"][4]["rank"], 5);
}

// Runs each TEST_P above once for every backend in QM_BACKENDS; without it the bodies would
// compile but not run.
INSTANTIATE_TEST_SUITE_P(Backends, TournamentLifeTest, QM_BACKENDS);

}  // namespace
