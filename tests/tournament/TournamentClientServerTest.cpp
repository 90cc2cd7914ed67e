// The game's senders against the real quillmere-server on a loopback port (SQLite),
// through the real libcurl client, as the program composes them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ScoreServerProcess.h"
#include "engine/World.h"
#include "platform/Random.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "platform/headless/MemoryResourceStore.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/ReachabilityProbe.h"
#include "player/GameData.h"
#include "shell/Indicator.h"
#include "tournament/QeWWW.h"
#include "tournament/TournamentClient.h"

#ifndef QM_SERVER_BINARY
// Keeps the file compiling when the build names no server binary; SetUp then decides whether the
// tests can run.
#define QM_SERVER_BINARY ""
#endif

namespace {

namespace fs = std::filesystem;

// Starts a server process for each test in a temporary directory and connects the client to it.
// The HTTP client is built on the world's main thread, so a test has to pump frames to see its
// answers.
class TournamentClientServer : public ::testing::Test {
protected:
    void SetUp() override {
        binary_ = QM_SERVER_BINARY;
        // A missing binary skips the test instead of failing it. The skip returns from SetUp here
        // but TearDown still runs, which is why that one checks http_ and work_ before using them.
        if (binary_.empty() || !fs::exists(binary_)) {
            GTEST_SKIP() << "quillmere-server is not built in this tree";
        }
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/qm-tclient-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = pattern;
        settings_ = (work_ / "settings.json").string();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the server process is started with it.
        std::ofstream(settings_) << R"({"graceSeconds": 0, "adminPollMs": 50, "scoreSlackSeconds": 3600})";
        db_ = "sqlite:" + (work_ / "scores.db").string();
        server_ = std::make_unique<ScoreServerProcess>(binary_, db_, work_, settings_);
        ASSERT_TRUE(server_->Running()) << server_->Log();

        world_.prefs = &prefs_;
        world_.resources = &resources_;
        world_.random = &random_;
        platform::CurlHttpClient::Options options;
        // Short limits, so that a dead server is noticed within 800 ms; the second test relies on
        // this for its bound of 3 s.
        options.timeoutMs = 800;
        options.connectTimeoutMs = 400;
        http_ = std::make_unique<platform::CurlHttpClient>(world_.mainThread(), options);
        QeWWW::UseHttpClient(http_.get());
        UseServer(server_->BaseUrl());
    }
    void TearDown() override {
        // The client is shut down before the world it was built on is reset, and the probe is
        // destroyed before the client it uses.
        if (http_) http_->Shutdown();
        world_.Reset();
        probe_.reset();
        http_.reset();
        server_.reset();
        if (!work_.empty()) fs::remove_all(work_);
    }

    // Also called for a restarted server. The settings hold a bare pointer to the probe, so
    // Configure must follow each replacement of probe_, or the client would keep the address of a
    // destroyed one. The device id stays the same, and the second test expects the same player
    // back.
    void UseServer(const std::string& url) {
        probe_ = std::make_unique<platform::ReachabilityProbe>(
            *http_, [] { return 0.0; }, platform::ReachabilityProbe::Options{url + "/", 0.0});
        TournamentClient::Settings settings;
        settings.serverUrl = url;
        settings.probe = probe_.get();
        settings.device.deviceId = "device-one";
        settings.device.platform = "Linux";
        TournamentClient::Configure(settings);
    }
    // Runs frames (a tenth of a second each on the world's clock) until `done` or 10 s of real time.
    bool PumpUntil(const std::function<bool()>& done) {
        // World time runs ahead of real time: each pass adds 0.1 s to the world's clock and sleeps
        // at least 2 ms, so ten real seconds hold at most about 5000 passes, or 500 s of world
        // time. The last call of done() still counts a result that came in the final pass.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            world_.Tick(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool Join() {
        // Empty means no answer yet, which a plain bool could not tell from a refusal. The &&
        // below keeps it from being read when the wait ran out.
        std::optional<bool> joined;
        TournamentClient::Instance()->JoinTournamentServer([&](bool ok) { joined = ok; });
        return PumpUntil([&] { return joined.has_value(); }) && *joined;
    }

    std::string binary_, db_, settings_;
    fs::path work_;
    std::unique_ptr<ScoreServerProcess> server_;
    engine::World world_;
    platform::MemoryPreferenceStore prefs_;
    platform::MemoryResourceStore resources_;
    platform::SeededRandom random_{3};
    std::unique_ptr<platform::CurlHttpClient> http_;
    std::unique_ptr<platform::ReachabilityProbe> probe_;
};

TEST_F(TournamentClientServer, JoinDataRankAndFinishThroughTheSenders) {
    // The first reachability check must finish before anything is sent, because the senders skip
    // their request when the probe sees no network.
    ASSERT_TRUE(PumpUntil([&] { return !probe_->Checking(); }));
    ASSERT_TRUE(probe_->IsReachable());
    ASSERT_TRUE(Join()) << server_->Log();
    GameData& data = *GameData::Instance();
    ASSERT_TRUE(data.tournamentData && data.userData);
    EXPECT_GT(data.tournamentData->tournamentId, 0);
    EXPECT_GE(data.tournamentData->roundDatas.size(), 5u);
    EXPECT_GT(data.tournamentData->tournamentTimeLeft, 0);
    EXPECT_GT(data.userData->userId, 0);

    std::optional<bool> carried;
    TournamentClient::Instance()->GetTournamentNewData([&](bool ok) { carried = ok; });
    ASSERT_TRUE(PumpUntil([&] { return carried.has_value(); }));
    EXPECT_TRUE(*carried);

    std::optional<TournamentClient::FinishOutcome> outcome;
    TournamentClient::Instance()->ReportTournamentResult(
        4321, [&](TournamentClient::FinishOutcome o) { outcome = o; });
    ASSERT_TRUE(PumpUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, TournamentClient::FinishOutcome::Recorded);
    EXPECT_FALSE(Indicator::Instance()->IsActive());
    EXPECT_EQ(data.userData->score, 4321);
    // The database is new and holds one player, so the recorded score ranks first.
    EXPECT_EQ(data.userData->rank, 1);

    // Cleared by hand so that the 1 expected below shows that the refresh wrote it.
    data.userData->rank = 0;
    TournamentClient::Instance()->RefreshTournamentRank();
    ASSERT_TRUE(PumpUntil([&] { return !TournamentClient::Instance()->isRankLoading; }));
    EXPECT_EQ(data.userData->rank, 1);
}

TEST_F(TournamentClientServer, TheServerVanishingMidRequestLosesNothingAndTheNextJoinWorks) {
    ASSERT_TRUE(Join()) << server_->Log();
    GameData& data = *GameData::Instance();
    const TournamentUser before = *data.userData;
    const std::int32_t tournamentId = data.tournamentData->tournamentId;

    std::optional<TournamentClient::FinishOutcome> outcome;
    TournamentClient::Instance()->ReportTournamentResult(
        5000, [&](TournamentClient::FinishOutcome o) { outcome = o; });
    // The kill races with the request: the server may or may not have recorded the score before it
    // died. Either outcome is accepted below, but the report must have been sent.
    server_->Kill();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return outcome.has_value(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "within the time-out";
    EXPECT_FALSE(Indicator::Instance()->IsActive());
    EXPECT_NE(*outcome, TournamentClient::FinishOutcome::NotSent);
    if (*outcome == TournamentClient::FinishOutcome::Failed) {
        EXPECT_EQ(*data.userData, before) << "nothing held changes";
        EXPECT_TRUE(TournamentClient::Instance()->HasPendingReport());
    }
    EXPECT_EQ(data.tournamentData->tournamentId, tournamentId);

    // Back on the same database (on a new port): the next join works and the kept score is sent.
    server_ = std::make_unique<ScoreServerProcess>(binary_, db_, work_, settings_);
    ASSERT_TRUE(server_->Running()) << server_->Log();
    // The client and the probe have to be pointed at the new process before the join, since it
    // listens on another port.
    UseServer(server_->BaseUrl());
    ASSERT_TRUE(PumpUntil([&] { return !probe_->Checking(); }));
    ASSERT_TRUE(Join()) << server_->Log();
    EXPECT_EQ(data.userData->userId, before.userId) << "the server kept the player";
    // If the first report failed, the join sends the kept 5000 by itself and this waits for it. If
    // it was recorded, nothing is pending; either way the score ends at 5000.
    ASSERT_TRUE(PumpUntil([&] { return !TournamentClient::Instance()->isReporting; }));
    EXPECT_FALSE(TournamentClient::Instance()->HasPendingReport());
    EXPECT_EQ(data.userData->score, 5000);
}

}  // namespace
