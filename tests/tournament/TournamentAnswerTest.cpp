/*
 * Checks how a server's JSON text is turned into typed values. Each test parses a text into an
 * answer, whose Accepted result depends on the status inside result_packet, and then reads
 * numbers, records or lists from that answer by member name. Numbers are truncated towards zero,
 * also inside records. A member of the wrong kind is reported by a false or an empty optional and
 * not by an exception, so callers can go on with what they held.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tournament/TournamentAnswer.h"

namespace {

using tournament::TournamentAnswer;

// The status must be a JSON number equal to zero at exactly this path. 0.0, -0.0 and 0e5 pass
// because the value counts and not its spelling, while "0", null and false fail, so nothing that
// merely converts to zero is taken for success. Trailing text or a missing brace refuses the whole
// answer.
TEST(TournamentAnswer, AcceptsOnlyAnObjectWhoseResultPacketStatusIsTheNumberZero) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"result_packet":{"status":0}})", true},
        {R"({"result_packet":{"status":0.0}})", true},
        {R"({"result_packet":{"status":-0.0}})", true},
        {R"({"result_packet":{"status":0e5,"message":"ok"},"rank":3})", true},
        {R"({"result_packet":{"status":1}})", false},
        {R"({"result_packet":{"status":-1}})", false},
        {R"({"result_packet":{"status":0.5}})", false},
        {R"({"result_packet":{"status":"0"}})", false},
        {R"({"result_packet":{"status":null}})", false},
        {R"({"result_packet":{"status":false}})", false},
        {R"({"result_packet":{}})", false},
        {R"({"result_packet":{"message":"no status"}})", false},
        {R"({"result_packet":[0]})", false},
        {R"({"result_packet":0})", false},
        {R"({"result_packet":"status 0"})", false},
        {R"({"status":0})", false},
        {R"([{"result_packet":{"status":0}}])", false},
        {R"({"result_packet":{"status":0}} trailing)", false},
        {R"({"result_packet":{"status":0})", false},
        {"", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TournamentAnswer::Parse(c.text).Accepted(), c.accepted) << c.text;
    }
    EXPECT_FALSE(TournamentAnswer::ParseBody(std::nullopt).Accepted());
}

// The fraction is cut off first and the int32 range is checked afterwards. So 2147483647.9 is
// still read as 2147483647, whereas 2147483648 is refused and the caller's variable keeps its
// value.
TEST(TournamentAnswer, NumberReaderTruncatesNumbersAndLeavesOtherFormsAlone) {
    struct Case {
        std::string member;  // the JSON text of "rank", or empty for a missing member
        std::int32_t expected;
    };
    // Start value of the variable being read. No readable case may expect 7, because the expected
    // return value is worked out from whether the expected number differs from it.
    constexpr std::int32_t kHeld = 7;
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {"12.9", 12},
        {"-12.9", -12},
        {"-0.5", 0},
        {"12", 12},
        {"1.29e1", 12},
        {"2147483647", 2147483647},
        {"2147483647.9", 2147483647},
        {"-2147483648", kMin},
        {"-2147483648.9", kMin},
        // Outside int32 after truncation: treated like any other unreadable form.
        {"2147483648", kHeld},
        {"-2147483649", kHeld},
        {"18446744073709551615", kHeld},
        {"1e300", kHeld},
        {"null", kHeld},
        {R"("12")", kHeld},
        {"true", kHeld},
        {"[12]", kHeld},
        {R"({"value":12})", kHeld},
        {"", kHeld},
    };
    for (const auto& c : cases) {
        const std::string text = c.member.empty()
                                     ? R"({"result_packet":{"status":0}})"
                                     : R"({"result_packet":{"status":0},"rank":)" + c.member + "}";
        const auto answer = TournamentAnswer::Parse(text);
        // A refused answer could leave rank at 7 too and let the unreadable cases pass for the
        // wrong reason.
        ASSERT_TRUE(answer.Accepted()) << text;
        std::int32_t rank = kHeld;
        EXPECT_EQ(answer.ReadNumber("rank", rank), c.expected != kHeld) << text;
        EXPECT_EQ(rank, c.expected) << text;
    }
}

TEST(TournamentAnswer, ReadsRecordsWholeByNameIgnoringUnknownAndWrongKinds) {
    const auto answer = TournamentAnswer::Parse(R"({
        "result_packet": {"status": 0},
        "tournament_data": {"rewardRank": 2, "tournamentId": 41, "roundDatas": [5, 17.8, "9", null, 2300],
                            "tournamentTimeLeft": 86399.5, "surprise": {"x": 1}, "rewardId": "3"},
        "user_data": {"name": "Ada <b>", "userId": 123456789, "avatar": 30, "country": 7, "rank": null}})");
    ASSERT_TRUE(answer.Accepted());

    const auto data = answer.ReadTournamentData("tournament_data");
    ASSERT_TRUE(data.has_value());
    TournamentData expectedData;
    expectedData.tournamentId = 41;
    // The list keeps its length: the text "9" and the null become 0 in place, so 2300 stays the
    // fifth round instead of moving up to third.
    expectedData.roundDatas = {5, 17, 0, 0, 2300};
    expectedData.tournamentTimeLeft = 86399;
    expectedData.rewardId = 0;  // a text is not a number
    expectedData.rewardRank = 2;
    EXPECT_EQ(*data, expectedData);

    const auto user = answer.ReadTournamentUser("user_data");
    ASSERT_TRUE(user.has_value());
    TournamentUser expectedUser;
    expectedUser.userId = 123456789;
    expectedUser.name = "Ada <b>";  // stored as sent; escaping is the label's job
    expectedUser.avatar = 30;
    EXPECT_EQ(*user, expectedUser);  // country 7 and rank null stay empty and zero
}

TEST(TournamentAnswer, RecordMembersThatAreNotObjectsReadAsAbsent) {
    const auto answer =
        TournamentAnswer::Parse(R"({"result_packet":{"status":0},"a":null,"b":5,"c":[],"d":"{}","e":{}})");
    for (const char* member : {"a", "b", "c", "d", "missing"}) {
        EXPECT_FALSE(answer.ReadTournamentData(member).has_value()) << member;
        EXPECT_FALSE(answer.ReadTournamentUser(member).has_value()) << member;
    }
    // An empty object counts as a record with default fields. An empty optional never equals a
    // value, so this also proves that a record came back.
    EXPECT_EQ(answer.ReadTournamentData("e"), TournamentData{});
    // Has treats a null member like a missing one, but does not look at the kind of value
    // otherwise: the number b counts as present.
    EXPECT_FALSE(answer.Has("a"));
    EXPECT_TRUE(answer.Has("b"));
    EXPECT_FALSE(answer.Has("missing"));
}

TEST(TournamentAnswer, UserListReadsEveryElementInOrderKeepingPositions) {
    const auto answer = TournamentAnswer::Parse(R"({"result_packet":{"status":0},
        "leaderboard":[{"rank":1,"name":"A","score":6000},7,{"rank":3,"name":"C"}],"other":{"rank":1}})");
    const auto rows = answer.ReadUserList("leaderboard");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].name, "A");
    EXPECT_EQ((*rows)[0].score, 6000);
    // The 7 is not an object, so a default row takes its place. Dropping it would move the third
    // player to index 1.
    EXPECT_EQ((*rows)[1], TournamentUser{});
    EXPECT_EQ((*rows)[2].rank, 3);
    EXPECT_FALSE(answer.ReadUserList("other").has_value());
    EXPECT_FALSE(answer.ReadUserList("missing").has_value());
}

TEST(TournamentAnswer, DeeplyNestedOrHugeTextsFailQuietly) {
    // A reader that recursed once per bracket could run out of call stack here. The text is also
    // cut short, so it has to be refused.
    const std::string deep = R"({"result_packet":{"status":0},"x":)" + std::string(100000, '[');
    EXPECT_FALSE(TournamentAnswer::Parse(deep).Accepted());
    // Well formed this time, with 50000 brackets each way. Depth alone must not refuse the answer;
    // the nested list is simply no number.
    const std::string closed =
        R"({"result_packet":{"status":0},"x":)" + std::string(50000, '[') + std::string(50000, ']') + "}";
    const auto answer = TournamentAnswer::Parse(closed);
    EXPECT_TRUE(answer.Accepted());
    std::int32_t rank = 1;
    EXPECT_FALSE(answer.ReadNumber("x", rank));
}

}  // namespace
