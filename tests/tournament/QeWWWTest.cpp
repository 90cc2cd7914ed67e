/*
 * Checks how a posted form travels through QeWWW: SendPost hands the request to the installed
 * client at once, while the callback waits for a later frame of the world. Each test builds a
 * World first, because its frames deliver the answers, and then sets the client, which is static
 * state shared by the whole process.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/http/ScriptedHttpClient.h"
#include "shell/QeMisc.h"
#include "tournament/QeWWW.h"

namespace {

constexpr const char* kUrl = "http://score.test/tournament/refresh_tournament_rank";

TEST(QeWWW, SendsThroughTheInstalledClientAndAnswersOnALaterFrame) {
    engine::World world;
    platform::ScriptedHttpClient http(world.mainThread());
    QeWWW::UseHttpClient(&http);
    http.Script(kUrl, 304, R"({"result_packet":{"status":0}})");

    nlohmann::ordered_json fields;
    fields["userId"] = 5;
    fields["tournamentId"] = 9;
    std::vector<std::optional<std::string>> answers;
    QeWWW::Instance()->SendPost(kUrl, fields,
                                [&](std::optional<std::string> body) { answers.push_back(body); });

    ASSERT_EQ(http.Requests().size(), 1u);
    // The ordered JSON keeps userId before tournamentId, so the whole encoded text can be
    // compared; a sorted object would swap the two.
    EXPECT_EQ(http.Requests()[0].fieldValue, QeMisc::EncodeBase64(R"({"userId":5,"tournamentId":9})"));
    EXPECT_TRUE(answers.empty());
    world.RunFrames(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], R"({"result_packet":{"status":0}})");
    world.Reset();
    EXPECT_EQ(QeWWW::HttpClient(), nullptr) << "teardown forgets the client";
}

TEST(QeWWW, WithoutAClientCallsBackAbsentAndSaysWhatToDo) {
    engine::World world;
    QeWWW::UseHttpClient(nullptr);
    engine::LogCapture log;
    int calls = 0;
    QeWWW::Instance()->SendPost(kUrl, nlohmann::ordered_json::object(), [&](std::optional<std::string> body) {
        ++calls;
        EXPECT_FALSE(body.has_value());
    });
    // The missing client is not reported inside SendPost either: the count stays 0 until a frame
    // runs.
    EXPECT_EQ(calls, 0);
    world.RunFrames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains("QeWWW::UseHttpClient"));
}

}  // namespace
