/*
 * Checks the analytics and attribution logs, which write each report as one line of JSON. The
 * tests send reports to a log in a temporary folder and then read the file back line by line,
 * parsing each one. A fixed clock makes whole records comparable, timestamp included. Other cases
 * cover appending to an existing file, a folder that cannot be made, and the timestamp format
 * itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "engine/Log.h"
#include "platform/local/AnalyticsLogFile.h"
#include "platform/local/AttributionLogFile.h"

namespace {

using engine::LogCapture;
using platform::testing::TempDir;

// Every line of the file parsed as JSON; a line that does not parse fails the test.
std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& path) {
    std::vector<nlohmann::json> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The last argument turns parse exceptions off: a bad line gives a discarded value, which
        // is reported with its text. It is still added, so the count matches the lines in the
        // file.
        auto record = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(record.is_discarded()) << "not JSON: " << line;
        records.push_back(std::move(record));
    }
    return records;
}

constexpr std::int64_t kChristmasEve = 1798146247123;  // 2026-12-24T21:04:07.123Z

TEST(AnalyticsLogFile, WritesOneJsonObjectPerReport) {
    TempDir dir;
    const auto path = platform::AnalyticsLogFile::PathIn(dir / "data");  // folder made on first use
    {
        // The clock is passed in, so the time in each record is known. The inner scope destroys
        // the log before the file is read.
        platform::AnalyticsLogFile log(path, [] { return kChristmasEve; });
        log.LogEvent("FirstInstall");
        log.LogEvent("spend_virtual_currency",
                     {{"item_name", std::string("Hint")}, {"value", std::int64_t{1}}});
        log.SetUserProperty("Level", "12");
        log.LogEvent("ShowPopup_\"Quoted\"\nPopup\xff");  // quotes, a line break, a bad byte
    }
    const auto records = ReadJsonLines(path);
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[0],
              nlohmann::json::parse(
                  R"({"time":"2026-12-24T21:04:07.123Z","type":"event","name":"FirstInstall","params":{}})"));
    // The number stays a number in the JSON: 1 and not "1".
    EXPECT_EQ(records[1]["params"], nlohmann::json::parse(R"({"item_name":"Hint","value":1})"));
    EXPECT_EQ(
        records[2],
        nlohmann::json::parse(
            R"({"time":"2026-12-24T21:04:07.123Z","type":"user_property","name":"Level","value":"12"})"));
    // The quotes and the line break survive because JSON escapes them, which also keeps the record
    // on one line. The byte 0xFF is not valid UTF-8 and comes back as the replacement character,
    // EF BF BD.
    EXPECT_EQ(records[3]["name"], "ShowPopup_\"Quoted\"\nPopup\xEF\xBF\xBD");
}

TEST(AnalyticsLogFile, AppendsToTheLogOfEarlierRuns) {
    TempDir dir;
    const auto path = platform::AnalyticsLogFile::PathIn(dir.Path());
    // Each log is a temporary that is gone at the end of its statement, so the second one opens a
    // file that already has a line. Two records show that it appends and does not truncate.
    platform::AnalyticsLogFile(path).LogEvent("FirstInstall");
    platform::AnalyticsLogFile(path).LogEvent("StrictRetentionDay1");
    const auto records = ReadJsonLines(path);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1]["name"], "StrictRetentionDay1");
}

TEST(AttributionLogFile, WritesTextValuesInTheirOwnFile) {
    TempDir dir;
    const auto path = platform::AttributionLogFile::PathIn(dir.Path());
    EXPECT_NE(path, platform::AnalyticsLogFile::PathIn(dir.Path()));
    platform::AttributionLogFile(path, [] {
        return kChristmasEve;
    }).TrackEvent("af_ad_view", {{"af_adrev_ad_type", "Reward"}});
    const auto records = ReadJsonLines(path);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0], nlohmann::json::parse(R"({"time":"2026-12-24T21:04:07.123Z","name":"af_ad_view",
                                                    "values":{"af_adrev_ad_type":"Reward"}})"));
}

// A data folder that cannot be made (a file is in its place; permissions do not stop
// root) is named once, and the reports after it are dropped without a word.
TEST(AnalyticsLogFile, AFolderThatCannotBeWrittenIsLoggedOnceAndReportsAreDropped) {
    TempDir dir;
    // The temporary stream closes at once and leaves a plain file where the log wants its folder.
    std::ofstream(dir / "data") << "not a folder";
    LogCapture capture;
    platform::AnalyticsLogFile log(platform::AnalyticsLogFile::PathIn(dir / "data"));
    // Building the log does not reveal the problem; writable() turns false only once a report has
    // been tried.
    EXPECT_TRUE(log.writable());
    log.LogEvent("FirstInstall");
    log.SetUserProperty("Level", "3");
    log.LogEvent("RVComplete");
    EXPECT_FALSE(log.writable());
    const auto lines = capture.lines();
    // Three reports were made, yet there is one log line: the first failure is named and the other
    // two add nothing.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(
        lines[0].find("analytics log " + (dir / "data" / "analytics.jsonl").string() + " cannot be written"),
        std::string::npos)
        << lines[0];
}

TEST(AnalyticsLineWriter, FormatsUtcTimestamps) {
    using platform::AnalyticsLineWriter;
    EXPECT_EQ(AnalyticsLineWriter::UtcTimestamp(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(AnalyticsLineWriter::UtcTimestamp(kChristmasEve), "2026-12-24T21:04:07.123Z");
    // 29 February exists in 2000 because the year divides by 400. The last 999 ms stay in the
    // fraction and are not rounded up to the next second.
    EXPECT_EQ(AnalyticsLineWriter::UtcTimestamp(951782400999), "2000-02-29T00:00:00.999Z");
}

}  // namespace
