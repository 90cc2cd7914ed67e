// The transport: both form encodings, unknown paths, malformed forms, body and rate
// limits, and the plain GET endpoints.
#include "api/Base64.h"
#include "support/TestServer.h"

namespace {

using nlohmann::json;

// Every fixture clock starts from this value; the rate-limit test then moves its clock on by hand
// instead of sleeping.
constexpr std::int64_t kStart = 1'800'000'000'000;

// Each test gets a fresh database and clock from this fixture and builds its own TestServer in the
// test body. The server is therefore destroyed before db_ and clock_, which it was built from.
class TransportTest : public testing::Test {
protected:
    TestDatabase db_{TestDatabase::Kind::Sqlite};
    ManualClock clock_{kStart};
};

// Pads a join object's device_id until its Base64 text has exactly `length` characters.
std::string JoinParamsOfLength(std::size_t length) {
    // Each extra 'm' adds one byte of JSON, while Base64 grows by 4 characters for every 3 bytes.
    // Neighbouring pads can therefore give the same length, and the first one that fits is taken.
    // A length that is not a multiple of 4 is not reached with padded Base64.
    for (std::size_t pad = 1; pad < 400; ++pad) {
        // The padding goes into device_model. The device_id depends on `length` alone, so two
        // different lengths stand for two different devices.
        const json fields = {{"level", 1},
                             {"avatar", 3},
                             {"device_id", "len-" + std::to_string(length)},
                             {"device_model", std::string(pad, 'm')}};
        const std::string params = wire::Params(fields);
        if (params.size() == length) return params;
    }
    // Empty when no pad from 1 to 399 fits; callers check the size, so this shows up as a failed
    // assertion and not as a strange request.
    return {};
}

TEST_F(TransportTest, AcceptsUrlEncodedAndMultipartForms) {
    TestServer server(TestSettings(db_.Url()), clock_);
    // 256 characters travel URL-encoded, 260 (the next multiple of 4) as multipart.
    const std::string short256 = JoinParamsOfLength(256);
    const std::string long260 = JoinParamsOfLength(260);
    ASSERT_EQ(short256.size(), 256u);
    ASSERT_EQ(long260.size(), 260u);
    // Status() is the status inside the JSON answer, apart from the HTTP code; 0 is the value a
    // join that worked carries.
    const auto a = wire::PostRaw(server.Client(), "join_tournament", short256, wire::Form::UrlEncoded);
    const auto b = wire::PostRaw(server.Client(), "join_tournament", long260, wire::Form::Multipart);
    EXPECT_EQ(a.Status(), 0) << a.body.dump();
    EXPECT_EQ(b.Status(), 0) << b.body.dump();
    // The two strings carry the device ids "len-256" and "len-260", so they must end up as two
    // users.
    EXPECT_NE(a.body["user_data"]["userId"], b.body["user_data"]["userId"]);
    // Either form works for any length.
    const auto c = wire::PostRaw(server.Client(), "join_tournament", long260, wire::Form::UrlEncoded);
    // The same 260 characters sent again, now URL-encoded, must find the user that the multipart
    // request made.
    EXPECT_EQ(c.body["user_data"]["userId"], b.body["user_data"]["userId"]);
    // A "+" the client failed to escape arrives as a space and is still read.
    std::string params;
    // Where the tail "~~>" starts on a 3-byte boundary it encodes as "fn4+". The counter grows
    // from one digit to three, which shifts the tail through the possible alignments until a "+"
    // turns up.
    for (int i = 0; i < 200 && params.find('+') == std::string::npos; ++i) {
        params = wire::Params(wire::JoinFields("plus-" + std::to_string(i) + "~~>"));
    }
    // Without a "+" in the text the request below would pass and prove nothing.
    ASSERT_NE(params.find('+'), std::string::npos);
    httplib::Headers headers;
    std::string raw = params;
    std::string body = "params=" + raw;  // '+' unescaped on purpose
    // The body is handed over as a finished string, so the "+" goes out as it is, and form
    // decoding turns it into a space.
    const auto result =
        server.Client().Post("/tournament/join_tournament", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(json::parse(result->body)["result_packet"]["status"], 0) << result->body;
}

TEST_F(TransportTest, UnknownPathsAnswer404AndBadFormsAnswer400) {
    TestServer server(TestSettings(db_.Url()), clock_);
    // A path that is not known still gets the JSON envelope: status 5 inside, 404 outside. The
    // same pair is expected outside /tournament/ and for a GET on an endpoint that takes POST.
    const auto unknown = wire::Post(server.Client(), "join_tournament_v2", wire::JoinFields("x"));
    EXPECT_EQ(unknown.http, 404);
    EXPECT_EQ(unknown.Status(), 5);
    auto other = server.Client().Post("/elsewhere", "params=abcd", "application/x-www-form-urlencoded");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    EXPECT_EQ(json::parse(other->body)["result_packet"]["status"], 5);
    auto get = server.Client().Get("/tournament/join_tournament");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);
    EXPECT_EQ(json::parse(get->body)["result_packet"]["status"], 5);

    // The form itself is well formed but has no `params` field, which is answered with 400 and
    // status 1.
    auto noField = server.Client().Post("/tournament/join_tournament", "other=abcd",
                                        "application/x-www-form-urlencoded");
    ASSERT_TRUE(noField);
    EXPECT_EQ(noField->status, 400);
    EXPECT_EQ(json::parse(noField->body)["result_packet"]["status"], 1);
    // The same mistake as a multipart form, which takes the other decoding path; here only the
    // HTTP code is checked.
    auto wrongPart = server.Client().Post("/tournament/join_tournament",
                                          httplib::MultipartFormDataItems{{"other", "abcd", "", ""}});
    ASSERT_TRUE(wrongPart);
    EXPECT_EQ(wrongPart->status, 400);
}

TEST_F(TransportTest, BodiesOverTheLimitAreRefused) {
    ServerSettings settings = TestSettings(db_.Url());
    settings.maxBodyBytes = 4096;
    TestServer server(settings, clock_);
    // 7 characters of "params=" and 5000 of text make 5007 bytes, over the limit of 4096.
    const std::string big = "params=" + std::string(5000, 'A');
    auto result =
        server.Client().Post("/tournament/join_tournament", big, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
    EXPECT_EQ(json::parse(result->body)["result_packet"]["status"], 31) << result->body;
    // An ordinary join on the same server still works, so the limit refuses single requests and
    // does not disturb later ones.
    const auto fine = server.Post("join_tournament", wire::JoinFields("small"));
    EXPECT_EQ(fine.Status(), 0);
}

TEST_F(TransportTest, RateLimitPerAddressRefillsWithTime) {
    ServerSettings settings = TestSettings(db_.Url());
    // A bucket of 3 tokens that gains 2 a second: three requests pass and the fourth gets 429.
    // Half a second gives back 0.5 * 2 = 1 token, so one more passes and the next is refused.
    settings.rateLimitPerSecond = 2;
    settings.rateLimitBurst = 3;
    TestServer server(settings, clock_);
    // Whether this user and tournament exist does not matter, since the requests that get through
    // are only checked for not being 429.
    const json fields = {{"userId", 1}, {"tournamentId", 1}};
    for (int i = 0; i < 3; ++i) EXPECT_NE(server.Post("refresh_tournament_rank", fields).http, 429);
    const auto limited = server.Post("refresh_tournament_rank", fields);
    EXPECT_EQ(limited.http, 429);
    EXPECT_EQ(limited.Status(), 30);
    clock_.AdvanceSeconds(0.5);  // one token back
    EXPECT_NE(server.Post("refresh_tournament_rank", fields).http, 429);
    EXPECT_EQ(server.Post("refresh_tournament_rank", fields).http, 429);
    // Health and metrics are not limited.
    auto health = server.Client().Get("/healthz");
    ASSERT_TRUE(health);
    // The bucket is empty at this point, so a limited endpoint would answer 429 here.
    EXPECT_EQ(health->status, 200);
}

TEST_F(TransportTest, HealthRemoteConfigAndMetrics) {
    ServerSettings settings = TestSettings(db_.Url());
    // Merge lays these members over the test settings. The values 7 and false below come from
    // here, while 2 and 5 are defaults that must survive the merge.
    settings.Merge(json::parse(R"({"remoteConfig":{"REVIEW_POPUP_LEVEL":7,"ADS_BANNER_ENABLED":false}})"));
    TestServer server(settings, clock_);

    auto health = server.Client().Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    auto config = server.Client().Get("/remote_config");
    ASSERT_TRUE(config);
    const json values = json::parse(config->body);
    EXPECT_EQ(values["REVIEW_POPUP_LEVEL"], 7);
    EXPECT_EQ(values["ADS_BANNER_ENABLED"], false);
    EXPECT_EQ(values["ADS_PLAY_COUNT_LIMIT"], 2);
    EXPECT_EQ(values["TUTORIAL_ADS_FREE_LEVEL"], 5);
    // Overrides replace defaults and add no keys, so the count stays at 10; a new default has to
    // be counted here too.
    EXPECT_EQ(values.size(), 10u);

    // One join that works and one request with text that is not Base64: each counter below must
    // then stand at exactly 1.
    ASSERT_EQ(server.Post("join_tournament", wire::JoinFields("metrics")).Status(), 0);
    (void)wire::PostRaw(server.Client(), "get_leaderboard", "!!!!");
    auto metrics = server.Client().Get("/metrics");
    ASSERT_TRUE(metrics);
    const std::string& text = metrics->body;
    // The match is on the exact text, so the order of the labels matters as well as their values.
    EXPECT_NE(text.find("quillmere_requests_total{endpoint=\"join_tournament\",http=\"200\",status=\"0\"} 1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("quillmere_requests_total{endpoint=\"get_leaderboard\",http=\"400\",status=\"2\"} 1"),
              std::string::npos);
    EXPECT_NE(text.find("# TYPE quillmere_request_duration_seconds histogram"), std::string::npos);
    EXPECT_NE(text.find("quillmere_request_duration_seconds_count{endpoint=\"join_tournament\"} 1"),
              std::string::npos);
    // Histogram buckets are cumulative, so the "+Inf" bucket holds every observation and must
    // agree with the _count line above.
    EXPECT_NE(
        text.find("quillmere_request_duration_seconds_bucket{endpoint=\"join_tournament\",le=\"+Inf\"} 1"),
        std::string::npos);
}

}  // namespace
