#include <gtest/gtest.h>

#include "http/AddressKey.h"
#include "http/FormFields.h"
#include "http/RequestReader.h"

namespace {

using State = RequestReader::State;

RequestReader::Limits SmallLimits() { return RequestReader::Limits{512, 8, 64}; }

// Feeds the text whole or one byte at a time; both must end the same way.
RequestReader Read(const std::string& text, bool byteByByte, std::size_t* used = nullptr) {
    RequestReader reader(SmallLimits());
    std::size_t total = 0;
    if (byteByByte) {
        for (std::size_t i = 0; i < text.size() && total == i; ++i) total += reader.Feed(text.substr(i, 1));
    } else {
        total = reader.Feed(text);
    }
    if (used) *used = total;
    return reader;
}

TEST(RequestReader, RefusesWhatItCannotAcceptWithTheRightStatus) {
    struct Case {
        const char* name;
        std::string text;
        int status;
    };
    const Case cases[] = {
        {"head over the limit", "GET / HTTP/1.1\r\nX: " + std::string(600, 'a'), 431},
        {"too many headers", "GET / HTTP/1.1\r\nA: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\nE: 1\r\nF: 1\r\nG: 1\r\nH: 1\r\nI: 1\r\n\r\n", 431},
        {"declared body over the limit", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
        {"huge Content-Length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"chunk over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n", 413},
        {"chunks adding up over the limit",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'a') + "\r\n21\r\n", 413},
        {"byte ranges", "GET / HTTP/1.1\r\nRange: bytes=0-1,0-1\r\n\r\n", 416},
        {"both framings", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 400},
        {"signed length", "POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\n", 400},
        {"other encoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"folded header", "GET / HTTP/1.1\r\nA: 1\r\n  2\r\n\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\nA : 1\r\n\r\n", 400},
        {"control byte in target", "GET /a\x1b HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"HTTP/2 line", "GET / HTTP/2.0\r\n\r\n", 505},
        {"other expectation", "POST / HTTP/1.1\r\nExpect: magic\r\nContent-Length: 1\r\n\r\n", 417},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk longer than its size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400},
    };
    for (const auto& c : cases) {
        for (const bool byteByByte : {false, true}) {
            const auto reader = Read(c.text, byteByByte);
            EXPECT_EQ(reader.GetState(), State::Refused) << c.name;
            EXPECT_EQ(reader.RefusalStatus(), c.status) << c.name;
        }
    }
}

TEST(RequestReader, ReadsLengthAndChunkedBodiesAndStopsAtTheNextRequest) {
    const std::string second = "GET /next HTTP/1.1\r\n\r\n";
    const std::string withLength =
        "POST /tournament/x?a=1 HTTP/1.1\r\nHost: h\r\ncontent-length: 5\r\n\r\nhello" + second;
    const std::string chunked =
        "POST /c HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;ext=1\r\nhel\r\n2\r\nlo\r\n0\r\nTrailer: t\r\n\r\n" +
        second;
    for (const bool byteByByte : {false, true}) {
        for (const auto* text : {&withLength, &chunked}) {
            std::size_t used = 0;
            auto reader = Read(*text, byteByByte, &used);
            ASSERT_EQ(reader.GetState(), State::Complete) << *text;
            EXPECT_EQ(used, text->size() - second.size());
            const HttpRequest request = reader.Take();
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.body, "hello");
            EXPECT_TRUE(request.keepAlive);
            // The reader starts over on what follows.
            EXPECT_EQ(reader.GetState(), State::Head);
            EXPECT_EQ(reader.Feed(text->substr(used)), second.size());
            ASSERT_EQ(reader.GetState(), State::Complete);
            EXPECT_EQ(reader.Take().path, "/next");
        }
    }
    auto query = Read(withLength, false);
    EXPECT_EQ(query.Take().path, "/tournament/x");
}

TEST(RequestReader, KeepAliveExpectContinueAndBareLineEnds) {
    auto close = Read("GET / HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", false);
    EXPECT_FALSE(close.Take().keepAlive);
    auto old = Read("GET / HTTP/1.0\r\n\r\n", false);
    EXPECT_FALSE(old.Take().keepAlive);
    auto oldKept = Read("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", false);
    EXPECT_TRUE(oldKept.Take().keepAlive);

    RequestReader expect(SmallLimits());
    (void)expect.Feed("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ(expect.GetState(), State::Body);
    EXPECT_TRUE(expect.WantsContinue());
    expect.ContinueSent();
    (void)expect.Feed("ok");
    EXPECT_EQ(expect.GetState(), State::Complete);

    auto bare = Read("\r\nGET /bare HTTP/1.1\nA: 1\n\n", true);
    ASSERT_EQ(bare.GetState(), State::Complete);
    const auto request = bare.Take();
    EXPECT_EQ(request.path, "/bare");
    ASSERT_NE(request.Find("a"), nullptr);
    EXPECT_EQ(*request.Find("a"), "1");
}

TEST(FormFields, ReadsTheFieldFromEitherEncoding) {
    EXPECT_EQ(form::UrlEncodedField("a=1&params=ab%2Bc%3D+d==&z", "params"), "ab+c= d==");
    EXPECT_EQ(form::UrlEncodedField("params", "params"), std::nullopt);
    EXPECT_EQ(form::UrlEncodedField("x=%zz&params=%4", "params"), "%4");

    const std::string type = "multipart/form-data; boundary=\"XyZ\"";
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nno\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=params\r\nContent-Type: text/plain\r\n\r\nQUJD\r\n"
        "--XyZ--\r\n";
    EXPECT_TRUE(form::IsMultipart(type));
    EXPECT_FALSE(form::IsMultipart("application/x-www-form-urlencoded"));
    EXPECT_EQ(form::MultipartField(type, body, "params"), "QUJD");
    EXPECT_EQ(form::MultipartField(type, body, "missing"), std::nullopt);
    EXPECT_EQ(form::MultipartField("multipart/form-data", body, "params"), std::nullopt);  // no boundary
    EXPECT_EQ(form::MultipartField(type, body.substr(0, 90), "params"), std::nullopt);     // cut short
}

TEST(AddressKey, IPv4AsItIsIPv6ByItsSlash64) {
    EXPECT_EQ(AddressKey("203.0.113.7"), "203.0.113.7");
    EXPECT_EQ(AddressKey("2001:db8:1:2:3:4:5:6"), AddressKey("2001:0db8:0001:0002::9"));
    EXPECT_NE(AddressKey("2001:db8:1:2::1"), AddressKey("2001:db8:1:3::1"));
    EXPECT_EQ(AddressKey("2001:db8:1:2::1"), "2001:0db8:0001:0002::/64");
}

}  // namespace
