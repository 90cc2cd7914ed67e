// board-sim sessions run in-process: the output protocol, errors, exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "BoardSim.h"

namespace {

// Without QM_SOURCE_DIR the path starts at ".", so the tests must then run from the directory that
// holds tests/. The null check is needed because a std::string must not be built from a null
// pointer.
std::string LevelPath() {
    const char* source = std::getenv("QM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/fixtures/levels/demo_5x5.json";
}

struct Result {
    // Run's own exit status, or -1 when ParseArguments refused the arguments and no session ran.
    int status = 0;
    std::vector<nlohmann::json> lines;
    // The same lines as in `lines`, index for index, but as text. Parsing into nlohmann::json
    // sorts the keys of an object, so the written key order can only be checked here.
    std::vector<std::string> raw;
    std::string err;

    // The answers to `state`, in order.
    [[nodiscard]] std::vector<nlohmann::json> States() const {
        std::vector<nlohmann::json> out;
        for (const auto& line : lines) {
            // A state answer is known by its flowCount key. Event, sound, hint and error lines are
            // passed over.
            if (line.contains("flowCount")) {
                out.push_back(line);
            }
        }
        return out;
    }
};

// Runs one whole session from string streams and splits the output only after Run has returned, so
// tests see the order of the lines but not their timing. A line that is not valid JSON makes parse
// throw, which fails the calling test.
Result RunSim(const std::vector<std::string>& args, const std::string& script) {
    std::string error;
    auto options = boardsim::ParseArguments(args, &error);
    Result result;
    if (!options) {
        result.status = -1;
        result.err = error;
        return result;
    }
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream err;
    result.status = boardsim::Run(*options, in, out, err);
    result.err = err.str();
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
        result.lines.push_back(nlohmann::json::parse(line));
        result.raw.push_back(line);
    }
    return result;
}

TEST(BoardSim, PlaysALinkAndReportsEventsSoundsAndState) {
    // Cells 0, 5 and 10 lie below each other in column 0 of the 5x5 level, so the two drags draw
    // one complete link.
    const Result r = RunSim({LevelPath()}, "press 0\ndrag 5\ndrag 10\nend\nrelease\nwait 0.5\nstate\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<nlohmann::json> expected = {
        {{"sound", "Link/Link_1"}},        {{"sound", "Link/Link_2"}}, {{"event", "OnLineLinked"}},
        {{"event", "OnLinkCountChanged"}}, {{"sound", "Linked"}},
    };
    // The extra line is the answer to `state`. This has to be an ASSERT, since the loop below
    // indexes r.lines without a check of its own.
    ASSERT_EQ(r.lines.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.lines[i], expected[i]) << i;
    }
    const nlohmann::json& state = r.lines.back();
    EXPECT_EQ(state["flowCount"], 1);
    EXPECT_EQ(state["activePair"], 0);
    EXPECT_EQ(state["hintCount"], 3);
    EXPECT_EQ(state["finished"], false);
    EXPECT_EQ(state["destroyed"], false);
    ASSERT_EQ(state["cells"].size(), 25U);
    // Pair numbers start at 1, while `links` is indexed from 0: the cells of pair 1 are found in
    // links[0].
    EXPECT_EQ(state["cells"][0],
              (nlohmann::json{{"pair", 1}, {"star", true}, {"live", false}, {"hidden", false}}));
    EXPECT_EQ(state["cells"][18]["hidden"], true);
    EXPECT_EQ(state["links"][0], (nlohmann::json{0, 5, 10}));
    // An explicit empty array is needed here, as a default json value is null and would not
    // compare equal to [].
    EXPECT_EQ(state["links"][1], nlohmann::json::array());
    // The keys come in the documented order.
    EXPECT_EQ(r.raw.back().rfind(
                  R"({"flowCount":1,"activePair":0,"hintCount":3,"finished":false,"destroyed":false,)"
                  R"("cells":[{"pair":1,"star":true,"live":false,"hidden":false},)",
                  0),
              0U)
        << r.raw.back();
}

TEST(BoardSim, HintsModesAndBadLines) {
    // "press x", "wait -1", "fly" and "press 99" each get one error line. None of them ends the
    // session: `state` is still answered and the status is 0.
    const Result r = RunSim({LevelPath(), "--mode", "tournament", "--hints", "1"},
                            "hint\nhint\npress x\nwait -1\nfly\npress 99\nstate\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> kinds;
    for (const auto& line : r.lines) {
        // Lines with a single key give their kind this way. The state line gives its first key in
        // sorted order, so it counts as neither hint nor error.
        kinds.push_back(line.begin().key());
    }
    // One hint: its events, sound and result, then a refused second hint.
    EXPECT_EQ(r.lines[0], (nlohmann::json{{"event", "OnLineLinked"}}));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "hint"), 2);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "error"), 4);
    // The first hint takes the count from 1 to 0, and the refused one must not take it below.
    EXPECT_EQ(r.lines.back()["hintCount"], 0);
    EXPECT_EQ(r.lines.back()["flowCount"], 1);
}

TEST(BoardSim, TheLastLinkFinishesAndTheBoardDestroysItself) {
    // Seven hints link the seven pairs of the level. The first `state` comes right after the last
    // link and the second after 3 seconds; `press` and `hint` then reach a board that is already
    // gone.
    const Result r =
        RunSim({LevelPath(), "--hints", "7"},
               "hint\nhint\nhint\nhint\nhint\nhint\nhint\nstate\nwait 3\nstate\npress 0\nhint\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto states = r.States();
    ASSERT_EQ(states.size(), 2U);
    EXPECT_EQ(states[0]["finished"], true);
    EXPECT_EQ(states[0]["flowCount"], 7);
    EXPECT_EQ(states[0]["hintCount"], 0);
    // Finished and destroyed are separate stages: the board still stands when the last link is
    // made.
    EXPECT_EQ(states[0]["destroyed"], false);
    EXPECT_EQ(states[1]["destroyed"], true);
    EXPECT_TRUE(states[1]["cells"].empty());
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), nlohmann::json{{"event", "OnGameFinished"}}), 1);
    // A hint on the destroyed board is answered with false, not with an error line.
    EXPECT_EQ(r.lines.back(), (nlohmann::json{{"hint", false}}));
}

TEST(BoardSim, AMissingOrBrokenLevelExitsWithStatusTwo) {
    const Result missing = RunSim({"/no/such/level.json"}, "");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("/no/such/level.json"), std::string::npos);
    const auto broken = std::filesystem::temp_directory_path() / "board_sim_broken_level.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // RunSim opens it.
    std::ofstream(broken) << "{\"boardSize\":5,";
    const Result bad = RunSim({broken.string()}, "state\n");
    EXPECT_EQ(bad.status, 2);
    // Even the `state` command gets no answer when the level cannot be read.
    EXPECT_TRUE(bad.lines.empty());
    std::filesystem::remove(broken);
    // No level, an unknown mode and an option without its value are all caught by ParseArguments,
    // hence -1 from RunSim.
    EXPECT_EQ(RunSim({}, "").status, -1);
    EXPECT_EQ(RunSim({LevelPath(), "--mode", "arcade"}, "").status, -1);
    EXPECT_EQ(RunSim({LevelPath(), "--hints"}, "").status, -1);
}

TEST(BoardSim, RefusesLevelFilesBeyondTheLimitsAtOnce) {
    // Keeps the trailing slash, so file names can be appended directly.
    const std::string fixtures = LevelPath().substr(0, LevelPath().rfind('/') + 1);
    for (const std::string& file :
         {fixtures + "board_size_1000.json", fixtures + "all_holes_15x15.json", std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        const Result r = RunSim({file}, "state\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty());
        // The message names the file first; the reason follows the colon.
        EXPECT_NE(r.err.find("cannot read level file " + file + ": "), std::string::npos) << r.err;
    }
}

TEST(BoardSim, CommandLineHelpAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: board-sim"},
        {{LevelPath(), "--seed", "x"}, 2, "--seed: \"x\" is not a whole decimal number"},
        {{LevelPath(), "--seed", "-1"}, 2, "--seed"},
        {{LevelPath(), "--hints", "2.5"}, 2, "--hints"},
        {{LevelPath(), "--frobnicate"}, 2, "--frobnicate"},
        {{LevelPath(), LevelPath()}, 2, "not expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message;
        // Starts at a value no case expects, so a status that ParseArguments failed to set would
        // show.
        int status = -1;
        // Help yields no options either. Only the status tells it, with 0, from a usage error,
        // with 2.
        EXPECT_FALSE(boardsim::ParseArguments(c.args, &message, &status));
        EXPECT_EQ(status, c.status);
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        if (c.status == 2) {
            EXPECT_NE(message.find("Usage: board-sim"), std::string::npos) << message;
        }
    }
    std::string message;
    const auto options = boardsim::ParseArguments({LevelPath(), "--seed", "010", "--hints", "-3"}, &message);
    ASSERT_TRUE(options) << message;
    // Numbers are read as decimal despite a leading zero: "010" gives 10, where octal would give
    // 8.
    EXPECT_EQ(options->seed, 10U);
    // A negative count is accepted for --hints, while --seed refuses "-1" above.
    EXPECT_EQ(options->hints, -3);
}

}  // namespace
