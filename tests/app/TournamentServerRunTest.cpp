// The tournament end to end: the real program, headless and driven by its scripts, plays
// against the real quillmere-server on loopback (SQLite). Players are separate runs
// with their own data folders (and so device ids); what they show is compared with
// what the server stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tournament/ScoreServerProcess.h"

#ifndef QM_SERVER_BINARY
#define QM_SERVER_BINARY ""
#endif
#ifndef QM_QUILLMERE
#define QM_QUILLMERE ""
#endif

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr long kHttpTimeoutMs = 1500;
constexpr long kConnectTimeoutMs = 500;

// One stored entry of the running tournament, as the server keeps it.
struct StoredEntry {
    std::string name;
    int bestScore = 0;
};

// One run of the program: its exit status, its state lines and the rest of its output.
struct GameRun {
    int status = -1;
    std::vector<Json> states;
    std::string output;
};

// The script lines that open the door and the lobby and, on the first visit, close its
// popups: the tip, and the nickname popup (given `name`, or closed without one).
std::string IntoLobby(bool first, const std::string& name = {}) {
    std::string s = "wait 4\nsettle\nframes 2\nsettle\nframes 2\ntap btnDoorOpen\nwait 1\ntap btnTournament\n"
                    "settle\nframes 2\nsettle\nframes 2\nwait 1\nstate\n";
    if (first) {
        s += "tap btnClose\nwait 1\n";
        s += name.empty() ? std::string("tap btnClose\nwait 1\n")
                          : "tap inputName\ntype " + name + "\ntap btnSubmit\nsettle\nframes 2\nwait 1\n";
    }
    return s;
}

// Play, then the five boards solved; `pause` seconds of play added before each solve.
std::string FiveRounds(double pause) {
    std::string s = "tap btnTournamentPlay\nwait 2.6\n";
    for (int round = 1; round <= 5; ++round) {
        if (pause > 0.0) s += "wait " + std::to_string(pause) + "\n";
        s += "state\nsolve\nwait 2.3\n";
    }
    return s;
}

// After the report: the gift popup (first run of a tournament), the result, the lobby.
std::string ResultIntoLobby(bool gift) {
    std::string s = "settle\nframes 2\nstate\n";
    if (gift) s += "tap btnOk\nwait 1\nstate\n";
    s += "tap btnClose\nwait 1\nsettle\nframes 2\nsettle\nframes 2\nstate\n";
    return s;
}

class TournamentServerRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(QM_SERVER_BINARY).empty() || !fs::exists(QM_SERVER_BINARY) ||
            std::string(QM_QUILLMERE).empty() || !fs::exists(QM_QUILLMERE)) {
            GTEST_SKIP() << "quillmere or quillmere-server is not built in this tree";
        }
        char pattern[] = "/tmp/qm-trun-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = pattern;
        settings_ = (work_ / "settings.json").string();
        std::ofstream(settings_) << R"({"graceSeconds": 2, "adminPollMs": 50, "scoreSlackSeconds": 3600})";
        dbPath_ = work_ / "scores.db";
        StartServer();
    }
    void TearDown() override {
        server_.reset();
        if (!work_.empty()) fs::remove_all(work_);
    }

    void StartServer() {
        server_ = std::make_unique<ScoreServerProcess>(QM_SERVER_BINARY, "sqlite:" + dbPath_.string(), work_, settings_);
        ASSERT_TRUE(server_->Running()) << server_->Log();
        url_ = server_->BaseUrl();
    }

    // Runs the program headless on `script` as the player of data folder `player`.
    // The house banner shows as for any player: every tap goes past it.
    GameRun Play(const std::string& player, const std::string& script, const std::string& url = {},
                 const std::vector<std::string>& extra = {}) {
        static int runs = 0;
        const fs::path file = work_ / ("script" + std::to_string(++runs) + ".txt");
        std::ofstream(file) << script;
        std::vector<std::string> args = {"--headless", "--input", file.string(),
                                         "--server", url.empty() ? url_ : url, "--data-dir", (work_ / player).string(),
                                         "--http-timeout", std::to_string(kHttpTimeoutMs),
                                         "--connect-timeout", std::to_string(kConnectTimeoutMs)};
        args.insert(args.end(), extra.begin(), extra.end());
        auto [status, output] = ScoreServerProcess::Run(QM_QUILLMERE, args, work_ / ("run" + std::to_string(runs) + ".log"));
        return Parse(status, output);
    }
    static GameRun Parse(int status, const std::string& output) {
        GameRun run;
        run.status = status;
        run.output = output;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("{\"scene\"")) run.states.push_back(Json::parse(line));
        }
        return run;
    }

    // The running (or last) tournament's entries with a best score, best first.
    std::vector<StoredEntry> Stored() const {
        std::vector<StoredEntry> entries;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dbPath_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return entries;
        }
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        const char* sql =
            "SELECT p.name, e.best_score FROM entries e JOIN players p ON p.user_id = e.user_id "
            "WHERE e.tournament_id = (SELECT MAX(tournament_id) FROM entries WHERE best_score IS NOT NULL) "
            "AND e.best_score IS NOT NULL ORDER BY e.best_score, e.reached_at";
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                entries.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int(stmt, 1)});
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return entries;
    }
    std::pair<int, std::string> Admin(const std::vector<std::string>& command) const {
        std::vector<std::string> args = {"admin", "--db", "sqlite:" + dbPath_.string()};
        args.insert(args.end(), command.begin(), command.end());
        return ScoreServerProcess::Run(QM_SERVER_BINARY, args, work_ / "admin.log");
    }

    static std::string ScoreText(int hundredths, int size) {
        const int seconds = hundredths / 100;
        char text[64];
        std::snprintf(text, sizeof text, "%02d:%02d.<size=%d>%02d</size>", seconds / 60, seconds % 60, size, hundredths % 100);
        return text;
    }

    static std::string PlainScoreText(int hundredths) {
        const int seconds = hundredths / 100;
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d.%02d", seconds / 60, seconds % 60, hundredths % 100);
        return text;
    }

    fs::path work_;
    fs::path dbPath_;
    std::string settings_;
    std::string url_;
    std::unique_ptr<ScoreServerProcess> server_;
};

TEST_F(TournamentServerRun, TwoPlayersRanksRowsAndRewardsMatchTheServer) {
    // Ann plays fast, Bo slower (a second of play more in every round).
    const GameRun ann = Play("ann", IntoLobby(true, "Ann") + FiveRounds(0.0) + ResultIntoLobby(true));
    ASSERT_EQ(ann.status, 0) << ann.output;
    const GameRun bo = Play("bo", IntoLobby(true, "Bo") + FiveRounds(1.0) + ResultIntoLobby(true));
    ASSERT_EQ(bo.status, 0) << bo.output;
    for (const GameRun* run : {&ann, &bo}) {
        ASSERT_GE(run->states.size(), 9u) << run->output;
        // Each round's state was taken in that round; the run's rounds follow 1..5.
        for (int round = 1; round <= 5; ++round) {
            EXPECT_EQ(run->states[static_cast<std::size_t>(round)]["tournament"]["round"], round);
            EXPECT_EQ(run->states[static_cast<std::size_t>(round)]["mode"], "TournamentGame");
        }
        EXPECT_EQ(run->states[6]["popups"], Json::array({"POPUP_TOURNAMENT_CLEAR_2_MIN"}));
        EXPECT_EQ(run->states[7]["popups"], Json::array({"POPUP_TOURNAMENT_CLEAR"}));
        EXPECT_EQ(run->states.back()["popups"], Json::array());
        EXPECT_EQ(run->states.back()["hints"], 4) << "three at the start and the two-minute gift";
    }
    const std::vector<StoredEntry> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "Ann");
    EXPECT_EQ(stored[1].name, "Bo");
    EXPECT_LT(stored[0].bestScore, stored[1].bestScore);
    const Json& annEnd = ann.states.back();
    EXPECT_EQ(annEnd["tournament"]["bestScore"], stored[0].bestScore);
    EXPECT_EQ(annEnd["tournament"]["rank"], 1);
    EXPECT_EQ(annEnd["labels"]["txtMyScore"], ScoreText(stored[0].bestScore, 24));
    EXPECT_EQ(ann.states[7]["labels"]["txtScore"], ScoreText(stored[0].bestScore, 28)) << "the result shows the run";
    const Json& boEnd = bo.states.back();
    EXPECT_EQ(boEnd["tournament"]["bestScore"], stored[1].bestScore);
    EXPECT_EQ(boEnd["tournament"]["rank"], 2);
    EXPECT_EQ(boEnd["labels"]["txtMyRank"], "2");

    // Ann again: the lobby's rows are the server's, in its order.
    const GameRun again = Play("ann", IntoLobby(false));
    ASSERT_EQ(again.status, 0) << again.output;
    const Json& rows = again.states.back()["leaderboard"];
    EXPECT_EQ(rows.size(), 2u) << again.states.back().dump();
    for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 2); ++i) {
        EXPECT_EQ(rows[i]["rank"], std::to_string(i + 1));
        EXPECT_EQ(rows[i]["name"], stored[i].name);
        EXPECT_EQ(rows[i]["score"], PlainScoreText(stored[i].bestScore)) << "the row as the player reads it";
    }

    // The tournament ends; after the grace period the winner is offered the reward once.
    const auto [ended, endLog] = Admin({"end-tournament"});
    ASSERT_EQ(ended, 0) << endLog;
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const std::string claim = "wait 4\nsettle\nframes 2\nsettle\nframes 2\nwait 0.5\nstate\ntap btnYes\nsettle\nframes 2\nwait 2\nstate\n";
    const GameRun reward = Play("ann", claim);
    ASSERT_EQ(reward.status, 0) << reward.output;
    ASSERT_EQ(reward.states.size(), 2u);
    EXPECT_EQ(reward.states[0]["popups"], Json::array({"POPUP_TOURNAMENT_WIN"})) << reward.output;
    EXPECT_EQ(reward.states[1]["popups"], Json::array());
    EXPECT_EQ(reward.states[1]["hints"], 7) << "exactly three hints for the reward";
    const GameRun restart = Play("ann", "wait 4\nsettle\nframes 2\nsettle\nframes 2\nwait 1\nstate\n");
    ASSERT_EQ(restart.status, 0) << restart.output;
    EXPECT_EQ(restart.states.back()["popups"], Json::array()) << "a restart offers nothing more";
    EXPECT_EQ(restart.states.back()["hints"], 7);
    // Bo, second, is within the reward ranks (the top three) too.
    const GameRun second = Play("bo", claim);
    ASSERT_EQ(second.status, 0) << second.output;
    ASSERT_EQ(second.states.size(), 2u);
    EXPECT_EQ(second.states[0]["popups"], Json::array({"POPUP_TOURNAMENT_WIN"}));
    EXPECT_EQ(second.states[1]["hints"], 7);
}

TEST_F(TournamentServerRun, TournamentModeStartsInTheLobbyAndPlayStartsTheCountdown) {
    const GameRun run = Play("dee",
                             "wait 4\nsettle\nframes 2\nsettle\nframes 2\nsettle\nframes 2\nsettle\nframes 2\nwait 1\nstate\n"
                             "tap btnClose\nwait 1\ntap inputName\ntype Dee\ntap btnSubmit\nsettle\nframes 2\nwait 1\n"
                             "tap btnTournamentPlay\nwait 0.5\nstate\n",
                             {}, {"--mode", "tournament"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.states.size(), 2u) << run.output;
    const Json& lobby = run.states[0];
    EXPECT_EQ(lobby["doorOpen"], true);
    EXPECT_EQ(lobby["mode"], "LevelMap");
    EXPECT_NE(lobby["tournament"]["id"], 0);
    const auto shows = [](const Json& state, const char* name) {
        return std::find(state["visible"].begin(), state["visible"].end(), name) != state["visible"].end();
    };
    EXPECT_TRUE(shows(lobby, "btnTournamentPlay")) << lobby.dump();
    EXPECT_TRUE(shows(lobby, "panelBanner")) << "the banner shows under the lobby";
    EXPECT_EQ(run.states[1]["mode"], "TournamentGame") << run.states[1].dump();
    EXPECT_TRUE(shows(run.states[1], "txtCountDown"));
}

TEST_F(TournamentServerRun, TheServerVanishingMidRunLeavesTheGameGoingAndTheNextJoinWorks) {
    // A first run is recorded.
    const GameRun first = Play("cy", IntoLobby(true, "Cy") + FiveRounds(0.0) + ResultIntoLobby(true));
    ASSERT_EQ(first.status, 0) << first.output;
    const std::vector<StoredEntry> before = Stored();
    ASSERT_EQ(before.size(), 1u);
    // The second run: the server freezes in round 5 (the game sleeps 3 s for it) and is
    // killed while the report waits.
    std::string script = IntoLobby(false) + "tap btnTournamentPlay\nwait 2.6\n";
    for (int round = 1; round <= 4; ++round) script += "solve\nwait 2.3\n";
    script += "state\nsleep 3000\nwait 0.8\nsolve\nwait 2.3\nstate\nsettle\nstate\nframes 2\nstate\n" + ResultIntoLobby(false);
    const fs::path log = work_ / "vanish.log";
    const fs::path file = work_ / "vanish.txt";
    std::ofstream(file) << script;
    const std::vector<std::string> args = {"--headless", "--input", file.string(), "--server", url_,
                                           "--data-dir", (work_ / "cy").string(),
                                           "--http-timeout", std::to_string(kHttpTimeoutMs),
                                           "--connect-timeout", std::to_string(kConnectTimeoutMs)};
    auto game = std::async(std::launch::async, [&] { return ScoreServerProcess::Run(QM_QUILLMERE, args, log); });
    // Reads the run's state lines written so far; a line still being written (no newline
    // yet) is not one.
    auto statesSoFar = [&log] {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        std::string written = text.str();
        written.resize(written.rfind('\n') == std::string::npos ? 0 : written.rfind('\n') + 1);
        return Parse(0, written).states.size();
    };
    auto waitForStates = [&](std::size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (statesSoFar() < count && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return statesSoFar() >= count;
    };
    ASSERT_TRUE(waitForStates(2)) << "round 5 began";
    server_->Freeze();
    ASSERT_TRUE(waitForStates(3)) << "the report was sent";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The game's answers below are only about this kill when the frozen server was still
    // there to kill: on a shared machine another process may have ended it first.
    if (const auto ended = server_->Ended()) {
        game.wait();
        FAIL() << "the score server ended (status " << *ended
               << ") before this test killed it: something outside the test stopped it\nserver log:\n"
               << server_->Log();
    }
    server_->Kill();
    const auto killedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForStates(5)) << "the report's answer (none) came";
    const auto answeredAfter = std::chrono::steady_clock::now() - killedAt;
    const auto [status, output] = game.get();
    ASSERT_EQ(status, 0) << output;
    const GameRun run = Parse(status, output);
    ASSERT_GE(run.states.size(), 7u) << output;
    EXPECT_EQ(run.states[1]["tournament"]["round"], 5);
    EXPECT_TRUE(run.states[2]["indicator"]) << "the report is waiting\n" << output << "\nserver log:\n" << server_->Log();
    EXPECT_FALSE(run.states[4]["indicator"]) << "cleared once the request failed";
    EXPECT_LT(answeredAfter, std::chrono::milliseconds(kHttpTimeoutMs + kConnectTimeoutMs + 1000));
    // The run's popups follow: a second run of this tournament goes to the result, not recorded.
    EXPECT_EQ(run.states[5]["popups"], Json::array({"POPUP_TOURNAMENT_CLEAR"})) << output;
    EXPECT_EQ(run.states[5]["labels"]["txtRank"], "Time not recorded");
    EXPECT_EQ(run.states.back()["popups"], Json::array());
    EXPECT_TRUE(run.states.back()["visible"].dump().find("btnTournamentPlay") != std::string::npos) << "back in the lobby";

    // The server comes back on the same database: nothing stored was lost, the next join works.
    StartServer();
    const std::vector<StoredEntry> after = Stored();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].bestScore, before[0].bestScore);
    const GameRun back = Play("cy", "wait 4\nsettle\nframes 2\nsettle\nframes 2\nwait 1\nstate\n");
    ASSERT_EQ(back.status, 0) << back.output;
    EXPECT_EQ(back.states.back()["tournament"]["id"], first.states.back()["tournament"]["id"]);
    EXPECT_EQ(back.states.back()["tournament"]["bestScore"], before[0].bestScore);
    EXPECT_EQ(back.states.back()["tournament"]["rank"], 1);
}

}  // namespace
