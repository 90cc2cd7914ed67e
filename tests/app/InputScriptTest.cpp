/*
 * Feeds short scripts to a parser and checks the list of commands it returns, then checks the text
 * report of a frame time profile. The parser yields either the whole list or no value, and in the
 * second case the error string names the offending line. One command type carries all kinds, so
 * each check reads just the fields that its kind fills in.
 */
#include <gtest/gtest.h>

#include "app/InputScript.h"

using Kind = InputCommand::Kind;

TEST(InputScript, ReadsEveryCommand) {
    std::string error;
    const auto commands = InputScript::Parse(
        "# a comment\n"
        "press 100 200\n"
        "press cell 12   # on a cell\n"
        "\n"
        "move 10.5 20\n"
        "drag cell 3\n"
        "release\n"
        "release cell 4\n"
        "wait 0.25\n"
        "frames 3\n"
        "key back\n"
        "focus lost\n"
        "solve\n"
        "screenshot out.png\n"
        "profile begin\n"
        "quit",
        &error);
    ASSERT_TRUE(commands.has_value()) << error;
    ASSERT_EQ(commands->size(), 14U);
    const auto& c = *commands;
    EXPECT_EQ(c[0].kind, Kind::Press);
    EXPECT_FALSE(c[0].onCell);
    EXPECT_FLOAT_EQ(c[0].x, 100.0F);
    EXPECT_FLOAT_EQ(c[0].y, 200.0F);
    EXPECT_EQ(c[0].lineNumber, 2);
    EXPECT_TRUE(c[1].onCell);
    EXPECT_EQ(c[1].cell, 12);
    EXPECT_EQ(c[2].kind, Kind::Move);
    EXPECT_FLOAT_EQ(c[2].x, 10.5F);
    // A drag is parsed to the same kind as a move, here with a cell as its target.
    EXPECT_EQ(c[3].kind, Kind::Move);
    EXPECT_EQ(c[3].cell, 3);
    EXPECT_EQ(c[4].kind, Kind::Release);
    EXPECT_FALSE(c[4].hasPlace);
    EXPECT_TRUE(c[5].hasPlace);
    EXPECT_DOUBLE_EQ(c[6].seconds, 0.25);
    EXPECT_EQ(c[7].frames, 3);
    EXPECT_EQ(c[8].word, "back");
    EXPECT_EQ(c[9].word, "lost");
    EXPECT_EQ(c[10].kind, Kind::Solve);
    EXPECT_EQ(c[11].word, "out.png");
    EXPECT_EQ(c[12].word, "begin");
    EXPECT_EQ(c[13].kind, Kind::Quit);
}

TEST(InputScript, ReadsTheDriverCommands) {
    std::string error;
    const auto commands = InputScript::Parse(
        "tap btnHint\n"
        "back\r\n"
        "away 2.5\n"
        "type  Ann # the hash is typed   \n"
        "state # a comment\n"
        "settle\n"
        "sleep 250\n",
        &error);
    ASSERT_TRUE(commands.has_value()) << error;
    ASSERT_EQ(commands->size(), 7U);
    const auto& c = *commands;
    EXPECT_EQ(c[0].kind, Kind::Tap);
    EXPECT_EQ(c[0].word, "btnHint");
    // The line ends in a carriage return and a newline, and the word is still recognised.
    EXPECT_EQ(c[1].kind, Kind::Back);
    EXPECT_EQ(c[2].kind, Kind::Away);
    EXPECT_DOUBLE_EQ(c[2].seconds, 2.5);
    EXPECT_EQ(c[3].kind, Kind::Type);
    // Text to type keeps its hash, unlike the state line below it; only the spaces around the text
    // are dropped.
    EXPECT_EQ(c[3].word, "Ann # the hash is typed");
    EXPECT_EQ(c[4].kind, Kind::State);
    EXPECT_EQ(c[4].lineNumber, 5);
    EXPECT_EQ(c[5].kind, Kind::Settle);
    EXPECT_EQ(c[6].kind, Kind::Sleep);
    // The sleep count is held in the frames field, not in seconds.
    EXPECT_EQ(c[6].frames, 250);
}

TEST(InputScript, NamesTheBadLine) {
    // Covers missing, surplus, negative, non-numeric and unknown words; a type line of spaces
    // alone counts as empty, and 60001 lies above the largest sleep.
    const char* bad[] = {"press",       "press 1",   "press cell", "press cell -1", "move x y",
                         "wait",        "wait -1",   "wait soon",  "frames 1.5",    "key space",
                         "focus maybe", "solve now", "jump 1 2",   "tap",           "tap a b",
                         "back now",    "away",      "away -2",    "type",          "type   ",
                         "state all",   "settle 1",  "sleep",      "sleep -1",      "sleep 60001",
                         "sleep 0.5"};
    for (const char* line : bad) {
        std::string error;
        EXPECT_FALSE(InputScript::Parse(std::string("wait 1\n") + line + "\n", &error).has_value()) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

#include "app/FrameProfile.h"

TEST(FrameProfile, MedianAndP99ComeFromTheHistogram) {
    FrameProfile profile;
    for (int i = 0; i < 98; ++i) profile.AddFrame(2.0);
    profile.AddFrame(9.5);
    profile.SetMarking(true);
    profile.AddFrame(40.0);
    const std::string report = profile.Report();
    // Of 100 sorted times the 99th is 9.5, so p99 skips the 40.0 outlier. Histogram values read
    // 0.01 high here, while the maximum is exact.
    EXPECT_NE(report.find("all frame CPU time over 100 frames: median 2.01 ms, p99 9.51 ms, max 40.00 ms"),
              std::string::npos)
        << report;
    // The frame added after marking began counts in both reports.
    EXPECT_NE(report.find("marked frame CPU time over 1 frames: median 40.00 ms"), std::string::npos)
        << report;
}
