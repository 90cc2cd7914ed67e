// The score server's remote config through the desktop source: answers scripted for the
// edge cases, and the real quillmere-server on a loopback port through libcurl.
#include "platform/local/ServerRemoteConfig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ScoreServerProcess.h"
#include "engine/Log.h"
#include "platform/MainThreadQueue.h"
#include "platform/TempDir.h"
#include "platform/headless/VirtualWallClock.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/ScriptedHttpClient.h"
#include "platform/local/DurableFile.h"

#ifndef QM_SERVER_BINARY
// Lets the file compile when the build does not pass the server's path; the test against the real
// server is then skipped.
#define QM_SERVER_BINARY ""
#endif

namespace {

// The scripted client looks answers up by this address, so the tests using it need no server.
constexpr const char* kUrl = "http://127.0.0.1:1/remote_config";
// In seconds: 10,800, the cache age passed to Fetch.
constexpr std::int64_t kThreeHours = 3 * 3600;

// Delayed calls the test runs by hand.
struct ManualScheduler {
    std::vector<std::function<void()>> calls;
    // The returned function keeps a pointer to this object, so the scheduler must outlive the
    // source using it. The requested delay is ignored; calls run when the test says so.
    platform::ServerRemoteConfig::Scheduler Get() {
        return [this](double, std::function<void()> call) { calls.push_back(std::move(call)); };
    }
    void RunAll(platform::MainThreadQueue& queue) {
        // The list is taken out first because a running poll may schedule the next one into calls,
        // which would upset a loop over that same vector. The clear makes the moved-from vector
        // surely empty. New calls wait for the next RunAll.
        auto due = std::move(calls);
        calls.clear();
        for (auto& c : due) c();
        // HTTP answers arrive through the queue, so a poll has its full effect only after this
        // drain.
        queue.Drain();
    }
};

class ServerRemoteConfigTest : public ::testing::Test {
protected:
    // Each call builds a new source on the same cache file, client and clock, which is how the
    // tests play a restart.
    std::unique_ptr<platform::ServerRemoteConfig> Make() {
        return std::make_unique<platform::ServerRemoteConfig>(
            http, clock, scheduler.Get(),
            platform::ServerRemoteConfig::Options{kUrl, dir / "remote_config.json", 300.0});
    }
    // Fetches and activates; returns the fetch status.
    platform::RemoteFetchStatus FetchAndActivate(platform::ServerRemoteConfig& source) {
        bool done = false;
        source.Fetch(kThreeHours, [&] { done = true; });
        // The answer is delivered by the queue; done is checked only after this.
        queue.Drain();
        EXPECT_TRUE(done);
        // Fetched values are made current by Activate, so it comes before the tests read them with
        // GetValue.
        source.Activate({});
        return source.LastFetchStatus();
    }

    // Declared first because http is built with a reference to it, and members are constructed in
    // declaration order.
    platform::MainThreadQueue queue;
    platform::ScriptedHttpClient http{queue};
    platform::VirtualWallClock clock;
    ManualScheduler scheduler;
    platform::testing::TempDir dir;
};

TEST_F(ServerRemoteConfigTest, AnswerIsCachedForTheNextStartWithinTheCacheAge) {
    http.Script(kUrl, 200, R"({"ADS_PLAY_COUNT_LIMIT":4})");
    {
        auto source = Make();
        ASSERT_EQ(FetchAndActivate(*source), platform::RemoteFetchStatus::Success);
        EXPECT_EQ(source->GetValue("ADS_PLAY_COUNT_LIMIT").intValue, 4);
    }
    // Offline two hours later: answered from the file.
    http.ClearScripts();
    // 7,200 seconds is less than the 10,800 allowed, so the cached file still counts.
    clock.AdvanceSeconds(2 * 3600);
    {
        auto source = Make();
        ASSERT_EQ(FetchAndActivate(*source), platform::RemoteFetchStatus::Success);
        EXPECT_EQ(source->GetValue("ADS_PLAY_COUNT_LIMIT").intValue, 4);
        // Still just the first run's request: the second fetch succeeded without asking the
        // server.
        EXPECT_EQ(http.Requests().size(), 1U);
    }
    // Past the cache age the server is asked; offline that fails.
    clock.AdvanceSeconds(3600);
    // The clock now stands at 7,200 + 3,600 = 10,800 seconds, exactly the cache age. Reaching the
    // limit already counts as expired, and reading the cache in between did not renew it.
    auto source = Make();
    EXPECT_EQ(FetchAndActivate(*source), platform::RemoteFetchStatus::Failure);
    EXPECT_NE(source->LastFetchError().find("no answer"), std::string::npos) << source->LastFetchError();
}

TEST_F(ServerRemoteConfigTest, BrokenAnswersFailAndKeepTheLastGoodOne) {
    struct Case {
        long status;
        const char* body;
        const char* why;
    };
    // The three cases fail at different checks: text that does not parse, valid JSON of the wrong
    // kind, and a well-formed object that is refused for its status alone.
    for (const Case c : {Case{200, "<html>oops</html>", "not JSON"}, Case{200, "[1]", "not a JSON object"},
                         Case{503, "{}", "HTTP 503"}}) {
        SCOPED_TRACE(c.body);
        http.ClearScripts();
        http.Script(kUrl, c.status, c.body);
        auto source = Make();
        EXPECT_EQ(FetchAndActivate(*source), platform::RemoteFetchStatus::Failure);
        EXPECT_NE(source->LastFetchError().find(c.why), std::string::npos) << source->LastFetchError();
        // A bad answer must not reach the cache file. This also means that no case leaves a file
        // behind that could answer the next one.
        EXPECT_FALSE(platform::DurableFile::Read(dir / "remote_config.json").has_value());
    }
}

TEST_F(ServerRemoteConfigTest, LaterPollsPushChangedKeysOnly) {
    http.Script(kUrl, 200, R"({"ADS_PLAY_COUNT_LIMIT":2,"ADS_BANNER_ENABLED":true})");
    auto source = Make();
    ASSERT_EQ(FetchAndActivate(*source), platform::RemoteFetchStatus::Success);
    std::vector<platform::RemoteConfigUpdate> updates;
    source->SetUpdateListener([&](const platform::RemoteConfigUpdate& u) { updates.push_back(u); });
    // With a listener set, one poll is waiting in the scheduler; nothing runs until RunAll.
    ASSERT_EQ(scheduler.calls.size(), 1U);

    scheduler.RunAll(queue);  // same values: nothing pushed
    EXPECT_TRUE(updates.empty());

    http.ClearScripts();
    http.Script(kUrl, 200, R"({"ADS_PLAY_COUNT_LIMIT":2,"ADS_BANNER_ENABLED":false})");
    // Works because the previous poll scheduled its successor.
    scheduler.RunAll(queue);
    ASSERT_EQ(updates.size(), 1U);
    // ADS_PLAY_COUNT_LIMIT is 2 in both answers, so it is not listed.
    EXPECT_EQ(updates[0].updatedKeys, std::vector<std::string>{"ADS_BANNER_ENABLED"});
    source->Activate({});
    EXPECT_FALSE(source->GetValue("ADS_BANNER_ENABLED").boolValue);

    // Offline polls report one error for the whole streak, and keep polling.
    http.ClearScripts();
    scheduler.RunAll(queue);
    scheduler.RunAll(queue);
    // One update for the changed key and one for the error: the second offline poll added nothing.
    ASSERT_EQ(updates.size(), 2U);
    EXPECT_FALSE(updates[1].error.empty());
    // Exactly one poll is waiting after two failures, so failing neither stops the polling nor
    // doubles it.
    EXPECT_EQ(scheduler.calls.size(), 1U);
    // The poll already waiting still gets run below, but without a listener it schedules no
    // successor, and polling ends.
    source->SetUpdateListener({});
    scheduler.RunAll(queue);
    EXPECT_TRUE(scheduler.calls.empty());
}

TEST_F(ServerRemoteConfigTest, UnwritableDataFolderStillServesTheAnswer) {
    // A plain file takes the folder's name, so the cache file cannot be created beneath it.
    std::ofstream(dir / "data") << "a file, not a folder";
    http.Script(kUrl, 200, R"({"REVIEW_POPUP_LEVEL":30})");
    engine::LogCapture log;
    platform::ServerRemoteConfig source(http, clock, scheduler.Get(),
                                        {kUrl, dir / "data" / "remote_config.json", 300.0});
    ASSERT_EQ(FetchAndActivate(source), platform::RemoteFetchStatus::Success);
    EXPECT_EQ(source.GetValue("REVIEW_POPUP_LEVEL").intValue, 30);
    // Failing to write the cache costs one log line, while the fetch itself still succeeds.
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_NE(log.lines()[0].find("remote config not kept"), std::string::npos) << log.lines()[0];
}

// The real server: its remote-config settings come back through libcurl.
TEST(ServerRemoteConfigServer, FetchesFromARealScoreServer) {
    const std::string binary = QM_SERVER_BINARY;
    if (binary.empty() || !std::filesystem::exists(binary)) GTEST_SKIP() << "quillmere-server is not built";
    platform::testing::TempDir dir;
    const auto settings = dir / "settings.json";
    std::ofstream(settings) << R"({"remoteConfig": {"ADS_PLAY_COUNT_LIMIT": 4, "ADS_BANNER_ENABLED": false}})";
    ScoreServerProcess server(binary, "sqlite:" + (dir / "scores.db").string(), dir.Path(), settings.string());
    ASSERT_TRUE(server.Running()) << server.Log();

    platform::MainThreadQueue queue;
    platform::CurlHttpClient http(queue, {5000});
    platform::VirtualWallClock clock;
    // No scheduler is passed, as this test sets no update listener and so needs no polling.
    platform::ServerRemoteConfig source(http, clock, {},
                                        {server.BaseUrl() + "/remote_config", dir / "remote_config.json", 300.0});
    bool done = false;
    source.Fetch(kThreeHours, [&] { done = true; });
    // The answer comes from a real transfer, so the queue is drained repeatedly: up to 500 rounds
    // of at least 10 ms, about five seconds, before the test gives up.
    for (int i = 0; i < 500 && !done; ++i) {
        queue.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done);
    ASSERT_EQ(source.LastFetchStatus(), platform::RemoteFetchStatus::Success) << source.LastFetchError();
    source.Activate({});
    EXPECT_EQ(source.GetValue("ADS_PLAY_COUNT_LIMIT").intValue, 4);
    EXPECT_FALSE(source.GetValue("ADS_BANNER_ENABLED").boolValue);
    // The settings file above does not mention this key, so 20 is a default and not a value the
    // test supplied.
    EXPECT_EQ(source.GetValue("REVIEW_POPUP_LEVEL").intValue, 20);

    // No server: a failure, no hang.
    server.Stop();
    // Four hours is past the three-hour cache age; otherwise the cached answer would hide that the
    // server is gone.
    clock.AdvanceSeconds(4 * 3600);
    // Must be reset, or the loop below would end at once on the first fetch's result.
    done = false;
    source.Fetch(kThreeHours, [&] { done = true; });
    for (int i = 0; i < 500 && !done; ++i) {
        queue.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(source.LastFetchStatus(), platform::RemoteFetchStatus::Failure);
}

}  // namespace
