// Every refusal of bad input, over real HTTP, on every backend.
#include "api/Base64.h"
#include "support/TestServer.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kStart = 1'800'000'000'000;

class RefusalTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        ServerSettings settings = TestSettings(db_->Url());
        settings.tournamentSeconds = 3600;
        settings.graceSeconds = 60;
        settings.scoreFloorPerRound = 100;  // 500 for the five rounds
        settings.scoreSlackSeconds = 10;
        server_ = std::make_unique<TestServer>(settings, clock_);
        const auto reply = server_->Post("join_tournament", wire::JoinFields("refusal-device"));
        ASSERT_EQ(reply.Status(), 0) << reply.body.dump();
        userId_ = reply.body["user_data"]["userId"].get<int>();
        tournamentId_ = reply.body["tournament_data"]["tournamentId"].get<int>();
    }

    ManualClock clock_{kStart};
    std::unique_ptr<TestServer> server_;
    int userId_ = 0;
    int tournamentId_ = 0;
};

struct RawCase {
    const char* what;
    const char* endpoint;
    std::string params;  // the form field as sent
    int http;
    int status;
};

TEST_P(RefusalTest, MalformedRequestsAreRefusedWith400) {
    const RawCase cases[] = {
        {"not Base64", "get_leaderboard", "%%%%", 400, 2},
        {"length not a multiple of 4", "get_leaderboard", "eyJ1c2VySWQiOjF9a", 400, 2},
        {"padding inside", "get_leaderboard", "ab=c", 400, 2},
        {"empty", "get_leaderboard", "", 400, 3},
        {"not JSON", "get_leaderboard", EncodeBase64("userId=1"), 400, 3},
        {"an array", "get_leaderboard", EncodeBase64("[1,2,3]"), 400, 3},
        {"a number", "refresh_tournament_rank", EncodeBase64("12"), 400, 3},
        {"invalid UTF-8 in a string", "set_nick_name", EncodeBase64("{\"userId\":1,\"name\":\"\xff\xfe\"}"),
         400, 3},
        {"missing member", "refresh_tournament_rank", EncodeBase64(R"({"userId":5})"), 400, 4},
        {"string for int", "refresh_tournament_rank", EncodeBase64(R"({"userId":"5","tournamentId":1})"), 400,
         4},
        {"float for int", "finish_tournament", EncodeBase64(R"({"userId":5,"tournamentId":1,"score":12.5})"),
         400, 4},
        {"above int32", "finish_tournament",
         EncodeBase64(R"({"userId":2147483648,"tournamentId":1,"score":1})"), 400, 4},
        {"below int32", "finish_tournament",
         EncodeBase64(R"({"userId":-2147483649,"tournamentId":1,"score":1})"), 400, 4},
        {"huge number", "finish_tournament", EncodeBase64(R"({"userId":1e400,"tournamentId":1,"score":1})"),
         400, 3},
        {"null for int", "change_avatar", EncodeBase64(R"({"userId":null,"avatar":3})"), 400, 4},
        {"name not a string", "set_nick_name", EncodeBase64(R"({"userId":5,"name":7})"), 400, 4},
        {"join without device", "join_tournament", EncodeBase64(R"({"level":1,"avatar":3})"), 400, 4},
        {"join device control char", "join_tournament",
         EncodeBase64(R"({"level":1,"avatar":3,"device_id":"a\u0000b"})"), 400, 4},
        {"join device too long", "join_tournament",
         EncodeBase64(R"({"level":1,"avatar":3,"device_id":")" + std::string(200, 'x') + "\"}"), 400, 4},
    };
    for (const auto& c : cases) {
        const auto reply = wire::PostRaw(server_->Client(), c.endpoint, c.params);
        EXPECT_EQ(reply.http, c.http) << c.what << ": " << reply.error;
        EXPECT_EQ(reply.Status(), c.status) << c.what << ": " << reply.body.dump();
        EXPECT_TRUE(reply.body["result_packet"]["message"].is_string()) << c.what;
    }
}

TEST_P(RefusalTest, UnknownIdsAreRefused) {
    const int stranger = userId_ == 12345 ? 12346 : 12345;
    struct Case {
        const char* endpoint;
        json fields;
        int status;
    };
    const Case cases[] = {
        {"refresh_tournament_rank", {{"userId", stranger}, {"tournamentId", tournamentId_}}, 10},
        {"refresh_tournament_rank", {{"userId", 0}, {"tournamentId", tournamentId_}}, 10},
        {"refresh_tournament_rank", {{"userId", userId_}, {"tournamentId", tournamentId_ + 99}}, 11},
        {"get_tournament_new_data", {{"userId", -7}, {"tournamentId", tournamentId_}}, 10},
        {"get_leaderboard", {{"userId", stranger}, {"tournamentId", tournamentId_}, {"range_from", 0}}, 10},
        {"get_leaderboard", {{"userId", userId_}, {"tournamentId", 0}, {"range_from", 0}}, 11},
        {"get_leaderboard", {{"userId", userId_}, {"tournamentId", tournamentId_}, {"range_from", -1}}, 20},
        {"finish_tournament", {{"userId", stranger}, {"tournamentId", tournamentId_}, {"score", 900}}, 10},
        {"finish_tournament", {{"userId", userId_}, {"tournamentId", 777}, {"score", 900}}, 11},
        {"change_avatar", {{"userId", stranger}, {"avatar", 3}}, 10},
        {"set_nick_name", {{"userId", stranger}, {"name", "Stranger"}}, 10},
        {"accept_tournament_reward",
         {{"userId", userId_}, {"tournamentId", tournamentId_}, {"rewardId", 99}},
         18},
        {"accept_tournament_reward",
         {{"userId", userId_}, {"tournamentId", tournamentId_}, {"rewardId", 0}},
         18},
        {"accept_tournament_reward",
         {{"userId", stranger}, {"tournamentId", tournamentId_}, {"rewardId", 99}},
         10},
    };
    for (const auto& c : cases) {
        const auto reply = server_->Post(c.endpoint, c.fields);
        EXPECT_EQ(reply.http, 200) << c.endpoint << " " << c.fields.dump();
        EXPECT_EQ(reply.Status(), c.status)
            << c.endpoint << " " << c.fields.dump() << " -> " << reply.body.dump();
    }
}

TEST_P(RefusalTest, NamesFollowTheRules) {
    struct Case {
        std::string name;
        int status;
    };
    const Case cases[] = {
        {"Ann", 0},
        {"  Ann  ", 0},
        {std::string(20, 'x'), 0},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         0},  // 20 x e-acute
        {"<color=red>x</color>", 0},
        {"", 16},
        {"   ", 16},
        {std::string(21, 'x'), 16},
        {"G*Sneaky", 16},
        {"  G*Sneaky", 16},
        {"tab\there", 16},
        {"bell\x07", 16},
        {"del\x7f", 16},
        {"c1\xc2\x85x", 16},
    };
    for (const auto& c : cases) {
        const auto reply = server_->Post("set_nick_name", {{"userId", userId_}, {"name", c.name}});
        EXPECT_EQ(reply.Status(), c.status) << "name \"" << c.name << "\": " << reply.body.dump();
    }
}

TEST_P(RefusalTest, AvatarsFrom1To30) {
    const std::pair<int, int> cases[] = {{1, 0}, {30, 0}, {0, 17}, {31, 17}, {-1, 17}};
    for (const auto& [avatar, status] : cases) {
        EXPECT_EQ(server_->Post("change_avatar", {{"userId", userId_}, {"avatar", avatar}}).Status(), status)
            << avatar;
        json join = wire::JoinFields("refusal-device", avatar);
        EXPECT_EQ(server_->Post("join_tournament", join).Status(), status) << "join with avatar " << avatar;
    }
}

TEST_P(RefusalTest, ScoresBelowTheFloorLongerThanTheTimeSinceJoinOrAfterGrace) {
    auto finish = [&](int score) {
        return server_
            ->Post("finish_tournament",
                   {{"tournamentId", tournamentId_}, {"userId", userId_}, {"score", score}})
            .Status();
    };
    // Just joined: 10 s of slack allow at most 1000 hundredths.
    EXPECT_EQ(finish(1001), 14);
    EXPECT_EQ(finish(499), 13);
    EXPECT_EQ(finish(0), 13);
    EXPECT_EQ(finish(-5), 13);
    EXPECT_EQ(finish(1000), 0);
    clock_.AdvanceSeconds(100);
    EXPECT_EQ(finish(11001), 14);
    EXPECT_EQ(finish(11000), 0);
    EXPECT_EQ(finish(500), 0);

    // After the end plus grace the tournament takes no scores; a player who never
    // received the next tournament has not joined it.
    clock_.AdvanceSeconds(3600 + 61);
    EXPECT_EQ(finish(900), 12);
    const auto other = server_->Post("join_tournament", wire::JoinFields("another-device"));
    const int next = other.body["tournament_data"]["tournamentId"].get<int>();
    ASSERT_NE(next, tournamentId_);
    clock_.AdvanceSeconds(100);
    EXPECT_EQ(
        server_->Post("finish_tournament", {{"tournamentId", next}, {"userId", userId_}, {"score", 900}})
            .Status(),
        15);
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusalTest, QM_BACKENDS);

}  // namespace
