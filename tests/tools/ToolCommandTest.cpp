// Runs the built level-check and StageBuilder executables on fixture trees.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "TempTree.h"

namespace {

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
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), got);
    }
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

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

    tree.Write("bad/stage_1.json", kGood);
    tree.Write("bad/stage_2.json", "{\"boardSize\":5,");
    tree.Write("bad/stage_4.json",
               R"({"boardSize":5,"starCount":1,"lines":[{"line":[0,5,10,15,20,21,16,11,6,1,2,)"
               R"(7,12,17,22,23,18,13,8,3,4,9,14,19,24]}],"hiddenSpots":[]})");
    tree.Write("bad/stage_5.json", R"({"boardSize":3,"starCount":0,"lines":[],"hiddenSpots":[]})");
    run = Execute(std::string(LEVEL_CHECK) + " --jobs 2 " + Quote(tree.Root() / "bad"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("stage_1.json:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("stage_2.json: unreadable: the level is not valid JSON"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("stage_3.json is missing"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("stage_4.json: more than one solution"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("stage_5.json: board size 3 is outside 5 to 15"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("4 files, 3 failed"), std::string::npos) << run.output;

    run = Execute(std::string(LEVEL_CHECK) + " --count 3 " + Quote(tree.Root() / "good"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(Execute(std::string(LEVEL_CHECK) + " 2>&1").status, 2);
}

TEST(StageBuilderCommand, RunsTheChainAndReportsErrorsOnOneLine) {
    TempTree tree;
    for (int size = 5; size <= 15; ++size) {
        tree.Write("assets/Resources/Stage/stage_X_" + std::to_string(size) + ".txt",
                   size == 5 ? "5,0,0,2,,24;0,5,10;4,9\n" : "");
    }
    const std::string tool = std::string(STAGE_BUILDER) + " --root " + Quote(tree.Root());
    EXPECT_EQ(Execute(tool + " BuildStageAllSorted").status, 0);
    EXPECT_EQ(Execute(tool + " BuildStageJson").status, 0);
    EXPECT_EQ(
        tree.Read("assets/Resources/Stages/stage_1.json"),
        R"({"boardSize":5,"starCount":2,"lines":[{"line":[0,5,10]},{"line":[4,9]}],"hiddenSpots":[24]})");

    // Errors: one line on standard error, non-zero status; standard output stays empty.
    CommandRun run = Execute(tool + " BuildStageAll 2>&1 >/dev/null");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot open assets/Resources/Stage/stage_1.txt"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    run = Execute(tool + " 2>&1 >/dev/null");  // Randomize is the default command
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("StageBuilder Randomize: cannot open"), std::string::npos) << run.output;
    EXPECT_EQ(Execute(tool + " NoSuchCommand 2>/dev/null").status, 2);
    EXPECT_EQ(Execute(std::string(STAGE_BUILDER) + " --seed x BuildStageJson 2>/dev/null").status, 2);
}

}  // namespace
