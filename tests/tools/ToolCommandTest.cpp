// Runs the built level-check and StageBuilder executables on fixture trees.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "TempTree.h"
#include "board/StageFile.h"

namespace {

// A status of -1 means that the command did not start or did not exit normally. It differs from
// the 0, 1 and 2 the tests expect, so such a run fails them.
struct CommandRun {
    int status = -1;
    std::string output;
};

// Runs a command line through the shell and returns its exit status and its
// standard output (with standard error folded in when asked).
CommandRun Execute(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    // Everything is read before pclose, so a command with much output does not block on a full
    // pipe. The length is passed along because the buffer has no terminating zero.
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), got);
    }
    const int raw = pclose(pipe);
    // The raw value is a wait status, not an exit code: exit code 1 has to be unpacked by
    // WEXITSTATUS, and that is only valid after a normal exit.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// The single quotes keep the shell from splitting a path at spaces or expanding it. The path must
// not contain a single quote itself.
std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A level with exactly one solution and no final line end, so tests can write it both with and
// without one.
const std::string kGood =
    R"({"boardSize":5,"starCount":3,"lines":[{"line":[12,18,23,22,17]},{"line":[6,11,16,21,20]},)"
    R"({"line":[15,10,5,0,1,2,3,4,8,13,14,19,24]}],"hiddenSpots":[7,9]})";

TEST(LevelCheckCommand, PassesGoodFilesAndNamesEachFaultyFile) {
    TempTree tree;
    tree.Write("good/stage_1.json", kGood);
    tree.Write("good/stage_2.json", kGood + "\n");
    CommandRun run = Execute(std::string(LEVEL_CHECK) + " --count 2 " + Quote(tree.Root() / "good"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 files, 0 failed"), std::string::npos) << run.output;

    // Each number in this folder stands for one outcome: 1 is good, 2 is cut off, 3 is left out, 4
    // has several solutions and 5 is too small.
    tree.Write("bad/stage_1.json", kGood);
    tree.Write("bad/stage_2.json", "{\"boardSize\":5,");
    tree.Write("bad/stage_4.json",
               R"({"boardSize":5,"starCount":1,"lines":[{"line":[0,5,10,15,20,21,16,11,6,1,2,)"
               R"(7,12,17,22,23,18,13,8,3,4,9,14,19,24]}],"hiddenSpots":[]})");
    tree.Write("bad/stage_5.json", R"({"boardSize":3,"starCount":0,"lines":[],"hiddenSpots":[]})");
    run = Execute(std::string(LEVEL_CHECK) + " --jobs 2 --count 5 " + Quote(tree.Root() / "bad"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("stage_1.json:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("stage_2.json: unreadable: the level is not valid JSON"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("stage_3.json is missing"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("stage_4.json: more than one solution"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("stage_5.json: board size 3 is outside 5 to 15"), std::string::npos)
        << run.output;
    // Files 1, 2, 4 and 5 exist and are counted, and 2, 4 and 5 fail. The missing file 3 is
    // reported on its own line but is in neither number.
    EXPECT_NE(run.output.find("4 files, 3 failed"), std::string::npos) << run.output;

    // The count must match the folder exactly: with two files, 3 leaves one missing and 1 leaves
    // one too many, and both give status 1.
    run = Execute(std::string(LEVEL_CHECK) + " --count 3 " + Quote(tree.Root() / "good"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("stage_3.json is missing"), std::string::npos) << run.output;
    run = Execute(std::string(LEVEL_CHECK) + " --count 1 " + Quote(tree.Root() / "good"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("stage_2.json is beyond level 1"), std::string::npos) << run.output;
    // Without a folder the command line itself is wrong, which is status 2, not the 1 of a failed
    // check.
    EXPECT_EQ(Execute(std::string(LEVEL_CHECK) + " 2>&1").status, 2);
}

TEST(LevelCheckCommand, ChecksAFolderThatHoldsPartOfTheSet) {
    TempTree tree;
    tree.Write("part/stage_2151.json", kGood);
    tree.Write("part/stage_2152.json", kGood);
    // Without --count the numbers need not begin at 1, so a folder with only 2151 and 2152 passes.
    // Giving --count 2152 asks for the whole series, and the same folder fails at stage_1.
    CommandRun run = Execute(std::string(LEVEL_CHECK) + " " + Quote(tree.Root() / "part"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 files, 0 failed"), std::string::npos) << run.output;
    run = Execute(std::string(LEVEL_CHECK) + " --count 2152 " + Quote(tree.Root() / "part"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("stage_1.json is missing"), std::string::npos) << run.output;
}

// Every level tool: --help is the help (status 0); a bad number or an unknown option
// is an error with the usage on standard error (status 2).
TEST(ToolCommandLines, HelpAndUsageErrorsAreTheSameEverywhere) {
    struct Tool {
        const char* path;
        const char* name;
        const char* validArgs;  // a valid run's other arguments, before the bad option
    };
    // The file level.json is not created by this test, so a tool has to reject a bad option before
    // it tries to open its input.
    for (const Tool& tool : {Tool{LEVEL_CHECK, "level-check", "."}, Tool{LEVEL_GENERATOR, "level-generator", ""},
                             Tool{STAGE_BUILDER, "StageBuilder", "BuildStageJson"},
                             Tool{BOARD_SIM, "board-sim", "level.json"}, Tool{LEVEL_COLOURS, "level-colours", "."}}) {
        SCOPED_TRACE(tool.name);
        // Standard error is thrown away here, so the help has to come on standard output to be
        // found.
        CommandRun help = Execute(std::string(tool.path) + " --help 2>/dev/null");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.output.find(std::string("Usage: ") + tool.name), std::string::npos) << help.output;
        const std::string base = std::string(tool.path) + " " + tool.validArgs;
        for (const char* bad : {" --jobs x", " --seed 1x", " --no-such-option"}) {
            if (std::string(tool.name) == "StageBuilder" && std::string(bad) == " --jobs x") {
                continue;  // no --jobs: the unknown-option case covers it
            }
            // The order of the redirections matters: standard error first takes over the pipe,
            // then standard output alone goes to /dev/null. The other way round, both would be
            // discarded and the output would be empty.
            CommandRun run = Execute(base + bad + " 2>&1 >/dev/null");
            EXPECT_EQ(run.status, 2) << bad << ": " << run.output;
            EXPECT_NE(run.output.find(std::string(tool.name) + ": "), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(std::string("Usage: ") + tool.name), std::string::npos) << run.output;
        }
    }
}

// Three bands of rows: the middle line touches both others, which do not touch. With a
// palette whose first two colours are the same, the middle line must take the third.
const std::string kThreeLines =
    R"({"boardSize":5,"starCount":3,"lines":[{"line":[0,1,2,3,4,9,8,7,6,5]},{"line":[10,11,12,13,14]},)"
    R"({"line":[15,16,17,18,19,24,23,22,21,20]}],"hiddenSpots":[]})";

TEST(LevelColoursCommand, ReordersLinesAndRefusesBadInputWithoutWriting) {
    TempTree tree;
    // The two palettes also differ in shape: here the colours sit inside a component, in
    // short.json at the top level. Both have to be readable, as the later run with short.json
    // fails on the number of colours and not on the file.
    tree.Write("palette.json", R"({"components":[{"cellColor":["#ff0000","#ff0000","#0000ff"]}]})");
    tree.Write("short.json", R"({"cellColor":["#ff0000","#00ff00"]})");
    tree.Write("levels/stage_1.json", kThreeLines);
    const std::string tool = std::string(LEVEL_COLOURS) + " --seed 7 --palette ";
    const std::string palette = Quote(tree.Root() / "palette.json");
    CommandRun run = Execute(tool + palette + " " + Quote(tree.Root() / "levels"));
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string placed = tree.Read("levels/stage_1.json");
    // The middle line no longer shares the red of pairs 1 and 2 with a neighbour.
    const auto stage = StageFile::Parse(placed);
    ASSERT_TRUE(stage) << placed;
    ASSERT_EQ(stage->lines.size(), 3U);
    // A line's place in the list decides its colour. The outer lines do not touch, so they can
    // share the red of places 1 and 2, while the middle line moves from the second place to the
    // third. Which outer line comes first is left open.
    EXPECT_EQ(stage->lines[2].line, (std::vector<std::int32_t>{10, 11, 12, 13, 14}));
    run = Execute(tool + palette + " " + Quote(tree.Root() / "levels"));
    EXPECT_EQ(run.status, 0) << run.output;
    // The order is already good, so a second run has nothing to improve and must leave the file as
    // it is.
    EXPECT_NE(run.output.find("1 files, 0 rewritten"), std::string::npos) << run.output;
    EXPECT_EQ(tree.Read("levels/stage_1.json"), placed);

    // Bad input: a clear error naming the file, status 1, nothing written.
    tree.Write("bad/stage_1.json", kThreeLines);
    // The line covers 3 of the 25 cells and there are no holes, so the level is readable but not
    // valid.
    tree.Write("bad/stage_2.json", R"({"boardSize":5,"starCount":1,"lines":[{"line":[0,1,2]}],"hiddenSpots":[]})");
    run = Execute(tool + palette + " " + Quote(tree.Root() / "bad") + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("stage_2.json: not a valid level: cells on no line"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("nothing written"), std::string::npos) << run.output;
    // The first run shows that this very level would be reordered when accepted. That it is
    // unchanged here means that all files are checked before any is written.
    EXPECT_EQ(tree.Read("bad/stage_1.json"), kThreeLines);
    run = Execute(tool + Quote(tree.Root() / "short.json") + " " + Quote(tree.Root() / "levels") + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    // The level is fine by itself and passed with the palette of three; it is the smaller palette
    // that makes its three lines too many.
    EXPECT_NE(run.output.find("stage_1.json: not a valid level: 3 lines, more than the palette's 2 colours"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(tree.Read("levels/stage_1.json"), placed);
    run = Execute(tool + Quote(tree.Root() / "none.json") + " " + Quote(tree.Root() / "levels") + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("none.json: cannot be opened"), std::string::npos) << run.output;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Root() / "levels")) {
        // No temporary file may be left beside the levels, after good or failed runs. Only the
        // file name is searched, because the path of the folder may well contain "tmp" itself.
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos);
    }
}

TEST(StageBuilderCommand, RunsTheChainAndReportsErrorsOnOneLine) {
    TempTree tree;
    for (int size = 5; size <= 15; ++size) {
        // All eleven size files must exist for the joining to succeed, but only size 5 has a
        // level, so the chain ends in a single JSON file.
        tree.Write("assets/Resources/Stage/stage_X_" + std::to_string(size) + ".txt",
                   size == 5 ? "5,0,0,2,,24;0,5,10;4,9\n" : "");
    }
    const std::string tool = std::string(STAGE_BUILDER) + " --root " + Quote(tree.Root());
    // This step writes the sorted pack that BuildStageJson reads, so the two cannot be swapped.
    EXPECT_EQ(Execute(tool + " BuildStageAllSorted").status, 0);
    EXPECT_EQ(Execute(tool + " BuildStageJson").status, 0);
    EXPECT_EQ(
        tree.Read("assets/Resources/Stages/stage_1.json"),
        R"({"boardSize":5,"starCount":2,"lines":[{"line":[0,5,10]},{"line":[4,9]}],"hiddenSpots":[24]})");

    // Errors: one line on standard error, non-zero status; standard output stays empty.
    CommandRun run = Execute(tool + " BuildStageAll 2>&1 >/dev/null");
    // Status 1 stands for a command that was understood but failed, here because the tree has no
    // stage_1.txt.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot open assets/Resources/Stage/stage_1.txt"), std::string::npos)
        << run.output;
    // The first line break has to be the last character, which means exactly one line. An empty
    // output would pass as well, since both sides would then be npos; the check above rules that
    // out.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    run = Execute(tool + " 2>&1 >/dev/null");  // Randomize is the default command
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("StageBuilder Randomize: cannot open"), std::string::npos) << run.output;
    // An unknown command and a seed that is not a number are usage errors, so the status is 2.
    EXPECT_EQ(Execute(tool + " NoSuchCommand 2>/dev/null").status, 2);
    EXPECT_EQ(Execute(std::string(STAGE_BUILDER) + " --seed x BuildStageJson 2>/dev/null").status, 2);
}

}  // namespace
