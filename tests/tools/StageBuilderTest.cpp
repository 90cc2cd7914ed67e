/*
 * Runs each StageBuilder command on a small file tree of its own and compares the files it leaves
 * and the error text it returns, where an empty string means success. The first tests use a shared
 * fixture for the text pack commands; the Randomize tests build their own trees, because that
 * command reads a long numbered series of input files. Failing runs are checked twice over: the
 * message must name the file or line, and the output must show how far the command got.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StageBuilder.h"
#include "TempTree.h"
#include "board/StageFile.h"

namespace {

const std::string kPacks = "assets/Resources/Stage/";
// The same level in its text and JSON forms. The two zeros in the header have no counterpart in
// the JSON.
const std::string kExampleLine = "5,0,0,2,,24;0,5,10;4,9";
const std::string kExampleJson =
    R"({"boardSize":5,"starCount":2,"lines":[{"line":[0,5,10]},{"line":[4,9]}],"hiddenSpots":[24]})";

// The members are built in the order written, and builder takes the folder and the generator, so
// it has to stay last. Each test gets a new fixture, and with it an empty tree and a generator
// seeded afresh.
class StageBuilderTest : public ::testing::Test {
protected:
    TempTree tree;
    platform::SeededRandom random{42};
    StageBuilder builder{tree.Root(), random};

    [[nodiscard]] std::string Level(int n) const {
        return tree.Read("assets/Resources/Stages/stage_" + std::to_string(n) + ".json");
    }
};

TEST_F(StageBuilderTest, JsonNumbersLevelsByLineAndWritesTheExampleExactly) {
    // Four input lines, the third holding nothing but a Windows line end. Numbers follow the line
    // position, so the last level lands in stage_4 although only three files are written.
    tree.Write(kPacks + "stage_all_sorted.txt",
               kExampleLine + "\n6,1,2,1,,;0,1,2,3\n\r\n" + kExampleLine + "\n");
    ASSERT_EQ(builder.BuildStageJson(), "");
    EXPECT_EQ(Level(1), kExampleJson);  // one line, no line end
    EXPECT_EQ(Level(2), R"({"boardSize":6,"starCount":1,"lines":[{"line":[0,1,2,3]}],"hiddenSpots":[]})");
    EXPECT_FALSE(tree.Exists("assets/Resources/Stages/stage_3.json"));  // the empty line uses up 3
    EXPECT_EQ(Level(4), kExampleJson);
    EXPECT_EQ(builder.FilesWritten(), 3);
}

TEST_F(StageBuilderTest, JsonStopsAtABadLineAndKeepsEarlierFiles) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"5,0,0,,24;0,5,10", "header"},    // three header fields
        {"5,0,0,2;24;0,5,10", "no body"},  // no ",," separator
        {"5,0,0,x,,24;0,5,10", "\"x\""},   // star count not a number
        {"5,0,0,2,,24;0,5,1a", "\"1a\""},  // cell not a number
        {"5,0,0,2,,2 4;0,5", "\"2 4\""},   // hole not a number
        {"five,0,0,2,,;0,5", "\"five\""},  // size not a number
    };
    for (const auto& [bad, mention] : cases) {
        SCOPED_TRACE(bad);
        // A tree for each case keeps the files of one case from satisfying or spoiling the checks
        // of the next.
        TempTree local;
        platform::SeededRandom r(1);
        StageBuilder b(local.Root(), r);
        local.Write(kPacks + "stage_all_sorted.txt",
                    kExampleLine + "\n\n" + bad + "\n" + kExampleLine + "\n");
        const std::string error = b.BuildStageJson();
        EXPECT_NE(error.find("line 3"), std::string::npos) << error;
        EXPECT_NE(error.find(mention), std::string::npos) << error;
        // The message itself must hold no line break, so that a caller can print it as a single
        // line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(local.Read("assets/Resources/Stages/stage_1.json"), kExampleJson);
        EXPECT_FALSE(local.Exists("assets/Resources/Stages/stage_4.json"));
    }
}

TEST_F(StageBuilderTest, JoiningCopiesEveryLineOfEveryInputInOrder) {
    std::string expected;
    for (int k = 1; k <= 16; ++k) {
        const std::string a = std::to_string(k) + "a";
        // Inputs with and without a final line end, and with Windows line ends.
        const std::string text = k % 3 == 0 ? a + "\r\n" + a + "b" : a + "\n\n" + a + "b\n";
        tree.Write(kPacks + "stage_" + std::to_string(k) + ".txt", text);
        // Joining turns Windows line ends into plain ones, adds a missing final line end and keeps
        // empty lines. For k = 3 the input "3a\r\n3ab" becomes "3a\n3ab\n"; for k = 1 the text
        // comes through unchanged.
        expected += k % 3 == 0 ? a + "\n" + a + "b\n" : a + "\n\n" + a + "b\n";
    }
    ASSERT_EQ(builder.BuildStageAll(), "");
    EXPECT_EQ(tree.Read(kPacks + "levelpack_all.txt"), expected);

    // The expected text runs by number, with 10 after 8, not by name. The empty file for size 9
    // adds nothing, not even an empty line.
    for (int size = 5; size <= 15; ++size) {
        tree.Write(kPacks + "stage_X_" + std::to_string(size) + ".txt",
                   size == 9 ? "" : std::to_string(size) + ",,\n");
    }
    ASSERT_EQ(builder.BuildStageAllSorted(), "");
    EXPECT_EQ(tree.Read(kPacks + "stage_all_sorted.txt"),
              "5,,\n6,,\n7,,\n8,,\n10,,\n11,,\n12,,\n13,,\n14,,\n15,,\n");
}

TEST_F(StageBuilderTest, JoiningStopsAtAMissingInputAndKeepsWhatItCopied) {
    tree.Write(kPacks + "stage_X_5.txt", "first\n");
    tree.Write(kPacks + "stage_X_6.txt", "second\n");
    const std::string error = builder.BuildStageAllSorted();
    // Inputs are copied as they are reached, so the sizes 5 and 6 are already in the output when 7
    // turns out to be missing. A failed run thus leaves a partial file behind.
    EXPECT_NE(error.find("stage_X_7.txt"), std::string::npos) << error;
    EXPECT_EQ(tree.Read(kPacks + "stage_all_sorted.txt"), "first\nsecond\n");
    EXPECT_NE(builder.BuildStageAll().find("stage_1.txt"), std::string::npos);
}

TEST_F(StageBuilderTest, AnInputThatCannotBeReadStopsTheCommand) {
    // A folder in place of an input opens but cannot be read.
    const auto folder = [&](const std::string& name) {
        std::filesystem::create_directories(tree.Root() / (kPacks + name));
    };
    folder("stage_X_6.txt");
    folder("stage_all.txt");
    tree.Write(kPacks + "stage_X_5.txt", "first\n");
    const std::string sorted = builder.BuildStageAllSorted();
    EXPECT_NE(sorted.find("stage_X_6.txt"), std::string::npos) << sorted;
    EXPECT_EQ(tree.Read(kPacks + "stage_all_sorted.txt"), "first\n");
    EXPECT_NE(builder.BuildStageBySize().find("stage_all.txt"), std::string::npos);
    // The earlier run left a regular file of this name, which has to go before a folder can take
    // its place.
    std::filesystem::remove(tree.Root() / (kPacks + "stage_all_sorted.txt"));
    folder("stage_all_sorted.txt");
    EXPECT_NE(builder.BuildStageJson().find("stage_all_sorted.txt"), std::string::npos);
}

TEST_F(StageBuilderTest, BySizeAppendsEachLineToItsSizeAndTwiceWhenRunTwice) {
    tree.Write(kPacks + "stage_all.txt", "5,0,0,1,,;0,1,2\n\n7,0,0,1,,;3,4,5\n5,0,0,1,,;6,7,8\n");
    // The command appends and never clears, so two runs give size 5 four lines: its two lines in
    // input order, then the same two again. Old size files must be removed before a clean rebuild.
    // The empty input line reaches neither file.
    ASSERT_EQ(builder.BuildStageBySize(), "");
    ASSERT_EQ(builder.BuildStageBySize(), "");
    EXPECT_EQ(tree.Read(kPacks + "stage_5.txt"),
              "5,0,0,1,,;0,1,2\n5,0,0,1,,;6,7,8\n5,0,0,1,,;0,1,2\n5,0,0,1,,;6,7,8\n");
    EXPECT_EQ(tree.Read(kPacks + "stage_7.txt"), "7,0,0,1,,;3,4,5\n7,0,0,1,,;3,4,5\n");
}

TEST_F(StageBuilderTest, BySizeRefusesASizeThatIsNotANumber) {
    // The size field becomes part of the output file's name, as 5 gives stage_5.txt, so anything
    // but a number has to stop the command. The line before it has already been written by then.
    tree.Write(kPacks + "stage_all.txt", "5,0,0,1,,;0,1,2\n../../evil,0,0,1,,;0\n");
    const std::string error = builder.BuildStageBySize();
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(tree.Read(kPacks + "stage_5.txt"), "5,0,0,1,,;0,1,2\n");
    EXPECT_FALSE(std::filesystem::exists(tree.Root() / "evil.txt"));
    TempTree empty;
    StageBuilder b(empty.Root(), random);
    EXPECT_NE(b.BuildStageBySize().find("stage_all.txt"), std::string::npos);
}

// Fills the randomiser's input folder: the given levels at the given numbers, every
// other file of 1 to 2304 empty.
void WriteRandomizeInput(const TempTree& tree, const std::vector<std::pair<int, Stage>>& levels) {
    // A missing number stops Randomize, so each one needs a file even when it carries no level; an
    // empty file is simply passed over.
    for (int n = 1; n <= 2304; ++n) {
        std::string text;
        for (const auto& [at, stage] : levels) {
            if (at == n) {
                text = StageFile::Write(stage) + "\n";
            }
        }
        tree.Write("assets/StageResource/Stages/stage_" + std::to_string(n) + ".json", text);
    }
}

// The tag makes every stage recognisable: tag 2 gives the lines {20, 120}, {21, 121}, {22, 122}
// and the holes 2, 3, 4. These are not playable levels, since cell 120 is off a 5x5 board, so the
// tests using them rely on Randomize not checking shapes.
Stage MakeStage(int size, int tag) {
    Stage s;
    s.boardSize = size;
    s.starCount = 3;
    for (int i = 0; i < 3; ++i) {
        s.lines.push_back(Line{{tag * 10 + i, tag * 10 + i + 100}});
    }
    s.hiddenSpots = {tag, tag + 1, tag + 2};
    return s;
}

// The stage with its lines and holes sorted, for comparing contents regardless of order.
std::string Canonical(Stage s) {
    // Sorting the by-value copy leaves the caller's stage in its own order.
    std::sort(s.lines.begin(), s.lines.end(), [](const Line& a, const Line& b) { return a.line < b.line; });
    std::sort(s.hiddenSpots.begin(), s.hiddenSpots.end());
    return StageFile::Write(s);
}

TEST(StageBuilderRandomize, GroupsBySizeInRandomOrderRepeatablyForASeed) {
    TempTree tree;
    WriteRandomizeInput(tree, {{10, MakeStage(7, 1)},
                               {20, MakeStage(5, 2)},
                               {30, MakeStage(5, 3)},
                               {2304, MakeStage(7, 4)},
                               {40, MakeStage(5, 5)}});
    std::vector<std::string> firstRun;
    for (int run = 0; run < 2; ++run) {
        // The generator is made anew for each run because drawing numbers moves it on; sharing one
        // between the runs would start the second from a different state. The second run writes
        // over the files of the first.
        platform::SeededRandom random(7);
        StageBuilder builder(tree.Root(), random);
        ASSERT_EQ(builder.Randomize(), "");
        EXPECT_EQ(builder.FilesWritten(), 5);
        std::vector<std::string> out;
        for (int n = 1; n <= 5; ++n) {
            out.push_back(tree.Read("assets/Resources/StageFinal/stage_" + std::to_string(n) + ".json"));
            ASSERT_EQ(out.back().back(), '\n');
        }
        // Five levels went in, so the output is numbered 1 to 5 without the gaps of the input.
        EXPECT_FALSE(tree.Exists("assets/Resources/StageFinal/stage_6.json"));
        if (run == 0) {
            firstRun = out;
        } else {
            EXPECT_EQ(out, firstRun);
        }
    }
    std::set<std::string> small;
    std::set<std::string> seven;
    for (int n = 0; n < 5; ++n) {
        const auto stage = StageFile::Parse(firstRun[static_cast<std::size_t>(n)]);
        ASSERT_TRUE(stage);
        (n < 3 ? small : seven).insert(Canonical(*stage));
    }
    EXPECT_EQ(small, (std::set<std::string>{Canonical(MakeStage(5, 2)), Canonical(MakeStage(5, 3)),
                                            Canonical(MakeStage(5, 5))}));
    EXPECT_EQ(seven, (std::set<std::string>{Canonical(MakeStage(7, 1)), Canonical(MakeStage(7, 4))}));

    // Another seed gives another order of levels, lines or holes.
    platform::SeededRandom other(8);
    StageBuilder builder(tree.Root(), other);
    ASSERT_EQ(builder.Randomize(), "");
    std::vector<std::string> again;
    for (int n = 1; n <= 5; ++n) {
        again.push_back(tree.Read("assets/Resources/StageFinal/stage_" + std::to_string(n) + ".json"));
    }
    EXPECT_NE(again, firstRun);
}

TEST(StageBuilderRandomize, StopsBeforeWritingOnASizeOutsideTheRange) {
    // The sizes just below and just above the accepted range of 5 to 15.
    for (int size : {4, 16}) {
        TempTree tree;
        WriteRandomizeInput(tree, {{1, MakeStage(5, 1)}, {2000, MakeStage(size, 2)}});
        platform::SeededRandom random(1);
        StageBuilder builder(tree.Root(), random);
        const std::string error = builder.Randomize();
        EXPECT_NE(error.find("stage_2000.json"), std::string::npos) << error;
        // The good level in file 1 is not written either: all inputs are read and checked before
        // the first output file is made.
        EXPECT_FALSE(tree.Exists("assets/Resources/StageFinal/stage_1.json"));
    }
}

TEST(StageBuilderRandomize, StopsOnAMissingOrUnreadableInput) {
    TempTree tree;
    WriteRandomizeInput(tree, {});
    std::filesystem::remove(tree.Root() / "assets/StageResource/Stages/stage_1500.json");
    platform::SeededRandom random(1);
    StageBuilder builder(tree.Root(), random);
    EXPECT_NE(builder.Randomize().find("stage_1500.json"), std::string::npos);
    // Three failures follow one another on the same file: missing, then not valid JSON, then a
    // folder in its place. The file has to be removed before the folder can be created under its
    // name.
    tree.Write("assets/StageResource/Stages/stage_1500.json", "{not json\n");
    EXPECT_NE(builder.Randomize().find("stage_1500.json"), std::string::npos);
    std::filesystem::remove(tree.Root() / "assets/StageResource/Stages/stage_1500.json");
    std::filesystem::create_directories(tree.Root() / "assets/StageResource/Stages/stage_1500.json");
    EXPECT_NE(builder.Randomize().find("stage_1500.json"), std::string::npos);
}

}  // namespace
