/*
 * Exercises the step that moves a parsed server answer into the held player and tournament data.
 * The fixture owns the records, the refresh time and a log of hook calls; Apply parses a text and
 * runs the join step on them, so a test can compare both the data and the order of the hooks. Best
 * score and rank are checked on a separate user record, with no hooks involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tournament/TournamentApply.h"

namespace {

using tournament::ApplyBestScoreAndRank;
using tournament::ApplyJoinAnswer;
using tournament::JoinHooks;
using tournament::JoinTargets;
using tournament::TournamentAnswer;

struct JoinFixture : ::testing::Test {
    std::optional<TournamentData> tournamentData;
    std::optional<TournamentUser> userData;
    std::int32_t refreshTime = 100000;
    std::vector<std::string> calls;
    // Each hook logs a name, which makes the order and the absence of calls testable.
    JoinHooks hooks{[this] { calls.push_back("reward check"); }, [this] { calls.push_back("rank labels"); },
                    [this] { calls.push_back("ticker"); }};

    bool Apply(const std::string& text) {
        return ApplyJoinAnswer(TournamentAnswer::Parse(text),
                               JoinTargets{tournamentData, userData, refreshTime}, hooks);
    }
};

TEST_F(JoinFixture, FullAnswerReplacesRecordsInOrderAndSucceeds) {
    // Replaces the logging hook to look at the data while the answer is half applied. A failed
    // ASSERT leaves just this lambda, before the name is logged, so the order check below then
    // fails as well.
    hooks.afterTournamentData = [this] {
        // The reward check runs before the profile of the same answer is applied.
        ASSERT_TRUE(tournamentData.has_value());
        EXPECT_EQ(tournamentData->rewardId, 2);
        EXPECT_FALSE(userData.has_value());
        calls.push_back("reward check");
    };
    EXPECT_TRUE(Apply(R"({"result_packet":{"status":0},"refresh_time":60.7,
        "tournament_data":{"tournamentId":9,"roundDatas":[1,2,3,4,5],"tournamentTimeLeft":500,"rewardId":2,"rewardRank":1},
        "user_data":{"userId":77,"rank":0,"score":0,"name":"G*1234","country":"de","avatar":4}})"));
    EXPECT_EQ(calls, (std::vector<std::string>{"reward check", "rank labels", "ticker"}));
    EXPECT_EQ(tournamentData->tournamentId, 9);
    EXPECT_EQ(userData->userId, 77);
    EXPECT_EQ(userData->name, "G*1234");
    EXPECT_EQ(refreshTime, 60);
}

TEST_F(JoinFixture, ProfileWithoutTournamentDataOnAFreshClientIsAppliedButFails) {
    // The profile is kept although the result is false: success needs a tournament record, from
    // this answer or an earlier one, and here there is neither. The ticker hook does not run
    // either.
    EXPECT_FALSE(Apply(R"({"result_packet":{"status":0},"user_data":{"userId":5,"name":"Bo"}})"));
    ASSERT_TRUE(userData.has_value());
    EXPECT_EQ(userData->userId, 5);
    EXPECT_FALSE(tournamentData.has_value());
    EXPECT_EQ(calls, (std::vector<std::string>{"rank labels"}));
}

TEST_F(JoinFixture, AnswerWithoutTournamentDataSucceedsOnAnEarlierRecord) {
    tournamentData = TournamentData{3, {1, 2, 3, 4, 5}, 100, 0, 0};
    // Null counts as no record and "30" as no number, so id 3 and the refresh time of 100000 stay.
    // The ticker hook runs alone because neither record was replaced.
    EXPECT_TRUE(Apply(R"({"result_packet":{"status":0},"tournament_data":null,"refresh_time":"30"})"));
    EXPECT_EQ(tournamentData->tournamentId, 3);
    EXPECT_EQ(refreshTime, 100000);
    EXPECT_EQ(calls, (std::vector<std::string>{"ticker"}));
}

TEST_F(JoinFixture, NewRecordsReplaceHeldOnesWholeNeverMerged) {
    tournamentData = TournamentData{3, {1, 2, 3, 4, 5}, 100, 8, 2};
    userData = TournamentUser{5, 4, 9000, "Old name", "fr", 12};
    EXPECT_TRUE(Apply(
        R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":4},"user_data":{"userId":5}})"));
    // Fields the answer leaves out fall back to their defaults, so the old rounds, name and score
    // must not survive into the new records.
    EXPECT_EQ(*tournamentData, (TournamentData{4, {}, 0, 0, 0}));
    EXPECT_EQ(*userData, (TournamentUser{5, 0, 0, "", "", 0}));
}

TEST_F(JoinFixture, RefusedOrBrokenAnswersChangeNothing) {
    tournamentData = TournamentData{3, {1, 2, 3, 4, 5}, 100, 0, 0};
    userData = TournamentUser{5, 4, 9000, "Kept", "fr", 12};
    const auto heldData = tournamentData;
    const auto heldUser = userData;
    // The last text has no result_packet, so its profile and refresh time must be ignored although
    // both are well formed.
    for (const char* text :
         {"", "<html>busy</html>", R"({"result_packet":{"status":3},"user_data":{"userId":1}})",
          R"({"user_data":{"userId":1},"refresh_time":5})"}) {
        EXPECT_FALSE(Apply(text)) << text;
        EXPECT_EQ(tournamentData, heldData) << text;
        EXPECT_EQ(userData, heldUser) << text;
        EXPECT_EQ(refreshTime, 100000) << text;
    }
    EXPECT_TRUE(calls.empty());
}

TEST(TournamentApply, BestScoreAndRankUseTheNumberReader) {
    TournamentUser user{5, 4, 9000, "Me", "fr", 12};
    ApplyBestScoreAndRank(
        TournamentAnswer::Parse(R"({"result_packet":{"status":0},"best_score":8123.99,"rank":12.9})"), user);
    EXPECT_EQ(user.score, 8123);
    EXPECT_EQ(user.rank, 12);
    // Unreadable values keep the 8123 and 12 of the call before instead of writing 0.
    ApplyBestScoreAndRank(
        TournamentAnswer::Parse(R"({"result_packet":{"status":0},"best_score":null,"rank":"1"})"), user);
    EXPECT_EQ(user.score, 8123);
    EXPECT_EQ(user.rank, 12);
}

}  // namespace
