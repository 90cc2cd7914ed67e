// The headless driver: a whole game run from a script in the process, without a display,
// reading its state lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "PopupOpener.h"
#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace fs = std::filesystem;

namespace {

// What one run leaves behind: one parsed object per line of standard output, in script order, and
// the captured log lines joined by newlines so that a message can be searched for in one string.
struct DriverRun {
    int status = -1;
    std::vector<nlohmann::json> states;
    std::string log;
};

// The name depends on the process id alone, so each call gives the same folder, made again if a
// test has removed it.
fs::path TempDir() {
    const fs::path dir = fs::temp_directory_path() / ("qm-driver-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

std::string Fixture(const char* name) { return std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/" + name; }

// Plays `script` headless on the 5x5 fixture level, with the popup opener on screen
// (and whatever `extra` adds).
DriverRun Play(const std::string& script, std::uint64_t seed = 1, const std::string& screenshot = "",
               const std::function<void(engine::World&)>& extra = {}) {
    const fs::path file = TempDir() / "script.txt";
    // The unnamed stream closes at the end of this statement, so the whole script is on disk
    // before the app opens it.
    std::ofstream(file) << script;
    AppOptions options;
    options.headless = true;
    options.virtualClock = true;
    options.seed = seed;
    options.levelFile = Fixture("level_5x5.json");
    options.input = file.string();
    options.screenshot = screenshot;
    DriverRun run;
    engine::LogCapture log;
    // Capturing starts before the app is built and ends after its scope closes, so output from its
    // construction and destruction is read as well.
    testing::internal::CaptureStdout();
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        // Must be set before Run. Holding `extra` by reference is fine here because the app is
        // gone before Play returns.
        app.onWorldReady = [&extra](engine::World& world) {
            AddPopupOpener(world);
            if (extra) extra(world);
        };
        run.status = app.Run();
    }
    std::istringstream out(testing::internal::GetCapturedStdout());
    // Parsing throws on a line that is not JSON, so a stray print to standard output fails the
    // test instead of being skipped.
    for (std::string line; std::getline(out, line);) run.states.push_back(nlohmann::json::parse(line));
    for (const auto& l : log.lines()) run.log += l + "\n";
    return run;
}

// Compares by value against each element, so the place of the name in the list does not matter.
bool Has(const nlohmann::json& list, const char* name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(HeadlessDriver, OpensStacksAndClosesPopupsAndTheIndicatorSwallowsTaps) {
    const DriverRun run = Play(
        "wait 2.5\n"
        "state\n"
        "tap btnTestPopup\n"
        "state\n"
        "tap btnOpen\n"     // a second popup over the first
        "state\n"
        "back\n"            // closes the second
        "state\n"
        "tap btnBusy\n"     // the dimmed indicator for 1 s
        "state\n"
        "tap btnClose\n"    // swallowed by the indicator
        "state\n"
        "wait 1.1\n"
        "tap btnClose\n"
        "state\n");
    ASSERT_EQ(run.status, 0) << run.log;
    // The script has seven state commands. A shorter list must stop the test here, before s[6] is
    // indexed.
    ASSERT_EQ(run.states.size(), 7U) << run.log;
    const auto& s = run.states;
    EXPECT_EQ(s[0]["scene"], "Scene_Game");
    EXPECT_EQ(s[0]["popups"], nlohmann::json::array());
    EXPECT_EQ(s[0]["stage"], 1);
    EXPECT_EQ(s[0]["lastStage"], 0);
    EXPECT_EQ(s[0]["hints"], 3);
    EXPECT_EQ(s[0]["indicator"], false);
    EXPECT_EQ(s[0]["labels"]["txtLink"], "0/3");
    EXPECT_EQ(s[0]["mode"], "ClassicGame");
    EXPECT_FALSE(Has(s[0]["visible"], "panelPopup"));

    EXPECT_EQ(s[1]["popups"], nlohmann::json::array({"POPUP_TEST"}));
    EXPECT_EQ(s[1]["labels"]["txtTitle"], "<color=#ffea78>Test popup</color>");
    EXPECT_TRUE(Has(s[1]["visible"], "panelPopup"));
    EXPECT_TRUE(Has(s[1]["visible"], "btnClose"));
    // Opening the same popup again stacks a second one under the same name; the back command then
    // takes off just one.
    EXPECT_EQ(s[2]["popups"], nlohmann::json::array({"POPUP_TEST", "POPUP_TEST"}));
    EXPECT_EQ(s[3]["popups"], nlohmann::json::array({"POPUP_TEST"}));
    EXPECT_EQ(s[4]["indicator"], true);
    EXPECT_EQ(s[5]["popups"], nlohmann::json::array({"POPUP_TEST"})) << "the indicator took the tap";
    // A covered control is only logged, and the run goes on to status 0, unlike a tap whose target
    // is not found.
    EXPECT_NE(run.log.find("btnClose is covered here by Indicator/indicator"), std::string::npos) << run.log;
    // The wait of 1.1 s outlasts the 1 s indicator, so the same tap now reaches the button.
    EXPECT_EQ(s[6]["indicator"], false);
    EXPECT_EQ(s[6]["popups"], nlohmann::json::array());
    EXPECT_FALSE(Has(s[6]["visible"], "panelPopup"));
}

TEST(HeadlessDriver, TheGameScreensButtonsTakeTapsByNameOrAction) {
    // The same button is tapped twice, first by its node name and then by its action name, so the
    // hints go 3, 2, 1.
    const DriverRun run =
        Play("wait 3.6\nstate\ntap btnHint\nwait 0.5\nstate\ntap OnClickHint\nwait 0.5\nstate\n");
    ASSERT_EQ(run.status, 0) << run.log;
    ASSERT_EQ(run.states.size(), 3U);
    EXPECT_TRUE(Has(run.states[0]["visible"], "btnHint"));
    EXPECT_TRUE(Has(run.states[0]["visible"], "btnExit"));
    EXPECT_FALSE(Has(run.states[0]["visible"], "btnRestart")) << "shown from the first line";
    EXPECT_EQ(run.states[0]["labels"]["txtHintCount"], "3");
    EXPECT_EQ(run.states[0]["hints"], 3);
    EXPECT_EQ(run.states[1]["hints"], 2) << "the hint button used a hint";
    EXPECT_EQ(run.states[1]["labels"]["txtHintCount"], "2");
    EXPECT_EQ(run.states[2]["hints"], 1) << "found by its action name";
}

TEST(HeadlessDriver, ACommandThatCannotRunEndsTheRunWithStatus2AndItsLine) {
    // Script lines are counted from 1, and the message needs to be only a part of the log. Each
    // case fails on its last command or the one before it.
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 0.2\ntap btnNowhere\nstate\n", "input script line 2: cannot tap btnNowhere: nothing on the screen"},
        {"wait 0.2\ntap btnClose\n", "line 2: cannot tap btnClose"},  // the popup is not open
        {"wait 2.5\ntap btnTestPopup\nwait 0.2\ntap txtTitle\n", "line 4: cannot tap txtTitle: \"txtTitle\" is not a control"},
        {"wait 0.2\nstate\nleap 3\n", "line 3: cannot read \"leap 3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const DriverRun run = Play(c.script);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.log.find(c.message), std::string::npos) << run.log;
        // A state line printed before the failing command may remain, as in the last case, but
        // nothing after that command may add a second.
        EXPECT_TRUE(run.states.empty() || run.states.size() == 1U);
    }
}

// A button that takes presses only from `from` seconds of game time on (never when
// negative), and notes the game time of each click.
class LateButton : public engine::Component {
public:
    double from = 0.0;
    // Not owned: the vector has to outlive the world, so the tests declare it before they call
    // Play.
    std::vector<double>* clicks = nullptr;

protected:
    void Start() override {
        auto* button = node()->GetComponent<engine::Button>();
        button->onClick.Add([this] { clicks->push_back(world().time()); });
    }
    void Update(float) override {
        // Worked out anew on each update. The sign test comes first because game time is past any
        // negative `from`, which would otherwise enable the button at once.
        node()->GetComponent<engine::Button>()->interactable = from >= 0.0 && world().time() >= from;
    }
};

void AddLateButton(engine::World& world, const char* name, double from, std::vector<double>* clicks) {
    engine::Node* node = world.CreateNode(name);
    // The node is made when the world is ready, before the game scene loads, and has to last
    // through that switch to be there at 4 s.
    node->survivesSceneSwitch = true;
    node->SetSizeDelta({120.0F, 60.0F});
    node->SetLocalPosition({0.0F, 520.0F, 0.0F});
    node->AddComponent<JoinOverlay>();
    node->AddComponent<engine::Image>()->raycastTarget = true;
    // Starts disabled, so no tap can get through before the first Update has compared the time.
    node->AddComponent<engine::Button>()->interactable = false;
    auto* late = node->AddComponent<LateButton>();
    // Filled in after the component is added, which works because LateButton reads them only in
    // Update and on a click.
    late->from = from;
    late->clicks = clicks;
}

TEST(HeadlessDriver, ATapWaitsInGameTimeUntilItsControlIsTappable) {
    std::vector<double> clicks;
    // From the first frame: the game scene loads after the splash, the button takes
    // presses from 4 s on.
    const DriverRun run = Play("tap btnExit\nstate\ntap btnLater\nstate\n", 1, "", [&clicks](engine::World& world) {
        AddLateButton(world, "btnLater", 4.0, &clicks);
    });
    ASSERT_EQ(run.status, 0) << run.log;
    ASSERT_EQ(run.states.size(), 2U) << run.log;
    EXPECT_EQ(run.states[0]["scene"], "Scene_Game");
    EXPECT_EQ(run.states[0]["mode"], "LevelMap") << "the tap waited for the game scene and left the level";
    ASSERT_EQ(clicks.size(), 1U) << run.log;
    // The two bounds belong together: the lower one shows that the tap did not get in early, the
    // upper one leaves 0.2 s for the driver to notice the change.
    EXPECT_GE(clicks[0], 4.0);
    EXPECT_LT(clicks[0], 4.2) << "tapped as soon as it took presses";

    std::vector<double> never;
    const DriverRun stuck = Play("wait 2.5\ntap btnNever\nstate\n", 1, "", [&never](engine::World& world) {
        // With -1 the button never takes presses, so the tap runs out of its 10 s of game time and
        // the state command after it is not reached.
        AddLateButton(world, "btnNever", -1.0, &never);
    });
    EXPECT_EQ(stuck.status, 2);
    EXPECT_TRUE(never.empty());
    EXPECT_NE(stuck.log.find("input script line 2: cannot tap btnNever: \"btnNever\" does not take presses now"),
              std::string::npos)
        << stuck.log;
    EXPECT_NE(stuck.log.find("(waited 10 s of game time for it to become tappable)"), std::string::npos) << stuck.log;
    EXPECT_TRUE(stuck.states.empty());
}

// Notes each pause and resume with the calendar time it saw.
class PauseRecorder : public engine::Component {
public:
    // Not owned; it is set right after the component is added and must outlive the run.
    std::vector<std::pair<bool, std::int64_t>>* seen = nullptr;

protected:
    void OnApplicationPause(bool paused) override { seen->emplace_back(paused, world().wallClock->NowUnixMillis()); }
};

TEST(HeadlessDriver, AwayPausesTheGameWhileTheCalendarMovesOn) {
    std::vector<std::pair<bool, std::int64_t>> seen;
    const DriverRun run = Play("wait 0.2\naway 30\nstate\n", 1, "", [&seen](engine::World& world) {
        world.CreateNode("PauseRecorder")->AddComponent<PauseRecorder>()->seen = &seen;
    });
    ASSERT_EQ(run.status, 0) << run.log;
    // Exactly one pause and one resume, checked before both entries are indexed.
    ASSERT_EQ(seen.size(), 2U) << run.log;
    EXPECT_TRUE(seen[0].first);
    EXPECT_FALSE(seen[1].first);
    // 30 s away; the game's frames stand still meanwhile.
    EXPECT_EQ(seen[1].second - seen[0].second, 30000);
    EXPECT_EQ(run.states.size(), 1U);
}

// The first text is 10 characters, tags included, which leaves room for 2 of the 12. The next two
// letters take two bytes each, so a limit counted in bytes would have kept only the first. The
// extra space after the command is not typed.
TEST(HeadlessDriver, TypesIntoTheFocusedFieldCutToItsLimit) {
    const DriverRun run = Play(
        "wait 2.5\n"  // the splash
        "tap btnTestPopup\n"
        "tap inputName\n"
        "type <b>Ann</b>\n"
        "state\n"
        "type  \xC3\xAB\xC3\x85sa\n"  // 12 characters at most: two more fit, "ëÅ"
        "state\n");
    ASSERT_EQ(run.status, 0) << run.log;
    ASSERT_EQ(run.states.size(), 2U);
    EXPECT_EQ(run.states[0]["labels"]["txtName"], "<b>Ann</b>");
    EXPECT_EQ(run.states[1]["labels"]["txtName"], "<b>Ann</b>\xC3\xAB\xC3\x85");

    // The popup is open but its field was not tapped: opening it does not give the field the
    // focus.
    const DriverRun unfocused = Play("wait 2.5\ntap btnTestPopup\ntype hello\n");
    EXPECT_EQ(unfocused.status, 2);
    EXPECT_NE(unfocused.log.find("input script line 3: cannot type \"hello\": no input field has the focus"),
              std::string::npos)
        << unfocused.log;
}

// Two runs with seed 7 must agree in their whole state objects and in each byte of their
// screenshots, so anything that varies between runs and reaches either one breaks this test.
TEST(HeadlessDriver, TheSameSeedPlaysTheSameRun) {
    // Play writes its script into this same folder, so it can be removed only after both runs are
    // done and both pictures are read.
    const fs::path dir = TempDir();
    const std::string script = "wait 2.5\nsolve\nwait 0.2\ntap btnTestPopup\nstate\n";
    const DriverRun first = Play(script, 7, (dir / "a.png").string());
    const DriverRun second = Play(script, 7, (dir / "b.png").string());
    ASSERT_EQ(first.status, 0) << first.log;
    ASSERT_EQ(second.status, 0) << second.log;
    EXPECT_EQ(first.states, second.states);
    auto bytes = [](const fs::path& p) {
        std::stringstream b;
        b << std::ifstream(p, std::ios::binary).rdbuf();
        return b.str();
    };
    // Needed before the comparison: two missing files would both read as empty and pass as equal.
    ASSERT_TRUE(fs::exists(dir / "a.png"));
    EXPECT_EQ(bytes(dir / "a.png"), bytes(dir / "b.png"));
    fs::remove_all(dir);
}

}  // namespace
