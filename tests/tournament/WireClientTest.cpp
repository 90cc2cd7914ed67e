/*
 * Pins down how WireClient turns a JSON object into a form post and how it reports the answer. A
 * scripted HTTP client records the posts and plays back statuses, and its results wait in a
 * main-thread queue. A test must therefore call Drain before it can see a callback, which lets the
 * tests tell queued delivery from delivery inside SendPost.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/MainThreadQueue.h"
#include "platform/http/ScriptedHttpClient.h"
#include "shell/QeMisc.h"
#include "tournament/WireClient.h"

namespace {

using tournament::WireClient;

constexpr const char* kUrl = "http://score.test/tournament/set_nick_name";

// A request object whose compact text is exactly `length` characters long.
nlohmann::ordered_json FieldsOfTextLength(std::size_t length) {
    nlohmann::ordered_json j;
    // The empty frame {"name":""} takes 11 characters, so a length of 190 needs 179 letters. The
    // length must be at least 11, or the unsigned subtraction wraps round.
    j["name"] = std::string(length - std::string(R"({"name":""})").size(), 'x');
    return j;
}

struct WireFixture : ::testing::Test {
    // Declaration order matters: the client is built on the queue and the wire on the client, and
    // they are destroyed in reverse.
    engine::MainThreadQueue queue;
    platform::ScriptedHttpClient http{queue};
    WireClient wire{http};
};

TEST_F(WireFixture, SendsBase64OfCompactTextInInsertionOrderAsTheOnlyField) {
    nlohmann::ordered_json fields;
    fields["zeta"] = 1;
    fields["alpha"] = "two words";
    fields["mid"] = -3;
    wire.SendPost(kUrl, fields, nullptr);

    ASSERT_EQ(http.Requests().size(), 1u);
    const auto& post = http.Requests()[0];
    EXPECT_EQ(post.url, kUrl);
    EXPECT_EQ(post.fieldName, "params");
    // The compact text {"zeta":1,"alpha":"two words","mid":-3} has 39 bytes, or 13 groups of
    // three, which gives 52 characters without padding. Sorted keys would give a different string.
    EXPECT_EQ(post.fieldValue, "eyJ6ZXRhIjoxLCJhbHBoYSI6InR3byB3b3JkcyIsIm1pZCI6LTN9");
    EXPECT_EQ(post.kind, platform::FormKind::UrlEncoded);
    queue.Drain();  // a null callback is dropped without harm
}

TEST_F(WireFixture, UrlEncodedUpTo256Base64CharactersMultipartBeyond) {
    struct Case {
        std::size_t textLength;
        std::size_t base64Length;
        platform::FormKind kind;
    };
    // Base64 grows in steps of four: 190 to 192 bytes give 256 characters, 193 give 260.
    const Case cases[] = {
        {190, 256, platform::FormKind::UrlEncoded},
        {192, 256, platform::FormKind::UrlEncoded},
        {193, 260, platform::FormKind::Multipart},
        {600, 800, platform::FormKind::Multipart},
    };
    for (const auto& c : cases) {
        const auto post = WireClient::BuildPost(kUrl, FieldsOfTextLength(c.textLength));
        EXPECT_EQ(post.fieldValue.size(), c.base64Length) << c.textLength;
        EXPECT_EQ(post.kind, c.kind) << c.textLength;
    }
}

TEST_F(WireFixture, DeliversBodyFor2xxAnd304AbsentOtherwiseOncePerRequest) {
    struct Case {
        long status;
        bool delivered;
    };
    // The values 199 and 300 sit just outside the 2xx range, and 304 is the one accepted status
    // beyond it.
    const Case cases[] = {{200, true},  {201, true},  {299, true},  {304, true},  {0, false},   {199, false},
                          {300, false}, {302, false}, {400, false}, {404, false}, {500, false}, {503, false}};
    for (const auto& c : cases) {
        // Each status has its own address, so one scripted answer cannot be served to another
        // case.
        const std::string url = "http://score.test/status/" + std::to_string(c.status);
        http.Script(url, c.status, "body " + std::to_string(c.status));
        std::vector<std::optional<std::string>> got;
        wire.SendPost(url, nlohmann::ordered_json::object(),
                      [&](std::optional<std::string> body) { got.push_back(std::move(body)); });
        EXPECT_TRUE(got.empty()) << "the callback runs from the main-thread queue, not inside SendPost";
        queue.Drain();
        // The second drain would run a callback that had been queued twice; the size check below
        // would then see two entries.
        queue.Drain();
        ASSERT_EQ(got.size(), 1u) << c.status;
        if (c.delivered) {
            EXPECT_EQ(got[0], "body " + std::to_string(c.status)) << c.status;
        } else {
            EXPECT_FALSE(got[0].has_value()) << c.status;
        }
    }
}

TEST_F(WireFixture, InvalidUtf8InATextDoesNotStopTheRequest) {
    nlohmann::ordered_json fields;
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    fields["name"] = std::string(
        "a\xff"
        "b");
    // The stray byte becomes the three-byte replacement character U+FFFD while its neighbours
    // survive. A strict dump in this JSON library would throw instead.
    EXPECT_EQ(WireClient::PrintCompact(fields),
              "{\"name\":\"a\xef\xbf\xbd"
              "b\"}");
    wire.SendPost(kUrl, fields, nullptr);
    EXPECT_EQ(http.Requests().size(), 1u);
}

}  // namespace
