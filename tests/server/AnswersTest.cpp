/*
 * Turns answer structs into text and parses it back, so the checks rest on names and values, not
 * on key order or spacing.
 */
#include <gtest/gtest.h>

#include "api/Answers.h"

namespace {

using nlohmann::json;

TEST(Answers, WriteValidJsonWhateverTheNames) {
    LeaderboardAnswer board;
    board.leaderboardMax = 2;
    // Quotes, backslashes and the control byte 0x01 must be escaped, or the parse would throw. The
    // hex escape ends at z, which is no hex digit.
    board.rows.push_back({0, 1, 600, "quote\" back\\slash <b>", "d\x01z", 3});
    board.rows.push_back({77, 2, 700, "\xc3\xa9t\xc3\xa9", "fr", 30});
    const json parsed = json::parse(AnswerToText(board));
    EXPECT_EQ(parsed["result_packet"]["status"], 0);
    EXPECT_EQ(parsed["leaderboardMax"], 2);
    EXPECT_EQ(parsed["leaderboard"][0]["name"], "quote\" back\\slash <b>");
    EXPECT_EQ(parsed["leaderboard"][0]["country"], "d\x01z");
    EXPECT_EQ(parsed["leaderboard"][1]["userId"], 77);
    EXPECT_EQ(parsed["leaderboard"][1]["name"], "\xc3\xa9t\xc3\xa9");

    JoinAnswer join;
    join.tournament = {4, {1, 2, 3, 4, 5}, 86400, -1, 0};
    join.user = {123, 0, 0, "G*12345678", "de", 5};
    join.refreshTime = 60;
    const json j = json::parse(AnswerToText(join));
    EXPECT_EQ(j["tournament_data"]["roundDatas"], json::array({1, 2, 3, 4, 5}));
    EXPECT_EQ(j["tournament_data"]["rewardId"], -1);
    EXPECT_EQ(j["user_data"]["userId"], 123);
    EXPECT_EQ(j["refresh_time"], 60);
    // Compares the whole document, so any extra key in a DoneAnswer fails.
    EXPECT_EQ(json::parse(AnswerToText(DoneAnswer{})), json::parse(R"({"result_packet":{"status":0}})"));
}

}  // namespace
