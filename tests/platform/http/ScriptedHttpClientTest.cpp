/*
 * Checks ScriptedHttpClient, which answers posts from prepared results or from a function and uses
 * no network. Answers go through the MainThreadQueue, so the tests post first, see nothing, and
 * get their results after a drain. With holding switched on, requests pile up until the test
 * releases them one by one or destroys the client.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/http/ScriptedHttpClient.h"

namespace {

using platform::HttpFormPost;
using platform::HttpResult;
using platform::ScriptedHttpClient;

HttpFormPost PostTo(const std::string& url, const std::string& value = "v") {
    return HttpFormPost{url, platform::FormKind::UrlEncoded, "params", value};
}

struct ScriptedFixture : ::testing::Test {
    platform::MainThreadQueue queue;
    // Held by pointer so that a test can destroy the client early. The queue above it outlives it
    // and can still deliver the callbacks queued by its destruction.
    std::unique_ptr<ScriptedHttpClient> http = std::make_unique<ScriptedHttpClient>(queue);
    std::vector<HttpResult> results;

    void Send(const std::string& url, const std::string& value = "v") {
        http->Post(PostTo(url, value), [this](HttpResult r) { results.push_back(std::move(r)); });
    }
};

TEST_F(ScriptedFixture, AnswersInScriptOrderKeepingTheLastAndFailsUnscriptedUrls) {
    http->Script("a", 200, "first");
    http->Script("a", 500, "second");
    Send("a");
    Send("a");
    Send("a");
    Send("b");
    // Even an answer that is already known waits for the drain; Post does not call back directly.
    EXPECT_TRUE(results.empty());
    queue.Drain();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].body, "first");
    EXPECT_EQ(results[1].status, 500);
    // The script for "a" has two answers and this is the third request, so the last answer is
    // repeated.
    EXPECT_EQ(results[2].body, "second");
    // Nothing was scripted for "b", so its request fails but still calls back.
    EXPECT_FALSE(results[3].Finished());
    EXPECT_EQ(http->RequestsTo("a").size(), 3u);
}

TEST_F(ScriptedFixture, ResponderSeesTheRequest) {
    http->Respond("echo", [](const HttpFormPost& p) {
        return HttpResult{200, p.fieldName + "=" + p.fieldValue, {}};
    });
    Send("echo", "xyz");
    queue.Drain();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].body, "params=xyz");
}

TEST_F(ScriptedFixture, HeldRequestsAnswerOutOfOrderAndFailOnDestruction) {
    http->Script("a", 200, "ok");
    http->SetHolding(true);
    Send("a", "1");
    Send("a", "2");
    Send("a", "3");
    queue.Drain();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(http->HeldCount(), 3u);
    // Index 1 is the second held request. The result passed in replaces the scripted "ok", and the
    // requests before and after it stay held.
    EXPECT_TRUE(http->Release(1, HttpResult{304, "late", {}}));
    // Only two requests are still held, so index 5 names none and the call answers false.
    EXPECT_FALSE(http->Release(5));
    queue.Drain();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].body, "late");
    // The two requests still held fail when the client goes, and their callbacks come with the
    // next drain: 1 + 2 = 3 results.
    http.reset();
    queue.Drain();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[1].Finished());
    EXPECT_FALSE(results[2].Finished());
}

}  // namespace
