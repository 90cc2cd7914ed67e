// The analytics catalogue: what each report sends, in which order, and that reports
// without services are dropped.
#include <gtest/gtest.h>

#include "platform/headless/RecordingAnalytics.h"
#include "shell/QeAnalytics.h"
#include "support/HeadlessWorld.h"

namespace {

using Kind = platform::RecordingAnalytics::Kind;
using testsupport::HeadlessWorld;

// Turns each recorded entry into one line of text, in recording order, so that kind, name,
// parameters and sequence can be compared in a single check.
std::vector<std::string> Described(const platform::RecordingAnalytics& recording) {
    std::vector<std::string> lines;
    for (const auto& entry : recording.Entries()) {
        lines.push_back(platform::RecordingAnalytics::Describe(entry));
    }
    return lines;
}

// Table-driven: each case pairs one report with the full list of lines it should send. Comparing
// whole lists also catches an extra entry or a changed order.
TEST(QeAnalytics, EachCatalogueReportSendsItsNamesAndParameters) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. They reach
        // the analytics through the current world.
        void (*report)();
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"level clear",
         [] { QeAnalytics::LogLevelCleared(12); },
         {"event level_up level=12", "property Level=12"}},
        {"hint spent",
         [] { QeAnalytics::LogHintSpent(); },
         {"event spend_virtual_currency item_name=Hint virtual_currency_name=Hint value=1"}},
        {"popup", [] { QeAnalytics::LogShowPopup("ExitPopup"); }, {"event ShowPopup_ExitPopup"}},
        // The reward: both attribution events before the analytics one.
        {"reward earned",
         [] { QeAnalytics::ReportRewardEarned(); },
         {"attribution af_ad_view af_adrev_ad_type=Reward",
          "attribution af_rv_complete af_adrev_ad_type=Reward", "event RVComplete"}},
        {"interstitial",
         [] { QeAnalytics::TrackInterstitialView(); },
         {"attribution af_ad_view af_adrev_ad_type=Interstitial"}},
        {"banner click",
         [] { QeAnalytics::TrackAdClick(QeAnalytics::AdTypeBanner); },
         {"attribution af_ad_click af_adrev_ad_type=Banner"}},
        {"user property",
         [] { QeAnalytics::SetUserProperty(QeAnalytics::PropertyLaunchCount, "3"); },
         {"property LaunchCount=3"}},
    };
    for (const Case& c : cases) {
        // A new world for each case, so the recording holds the entries of this one report.
        HeadlessWorld game;
        c.report();
        EXPECT_EQ(Described(game.analytics), c.sent) << c.what;
    }
}

// The text form above cannot tell the number 1 from the string "1". Here std::get throws if a
// parameter holds another type than the one asked for.
TEST(QeAnalytics, ParametersKeepTheirTypes) {
    HeadlessWorld game;
    QeAnalytics::LogHintSpent();
    const auto& params = game.analytics.Entries().at(0).params;
    // Stops before the indexing below if the parameters are not all there.
    ASSERT_EQ(params.size(), 3U);
    EXPECT_EQ(std::get<std::string>(params[0].value), "Hint");
    EXPECT_EQ(std::get<std::int64_t>(params[2].value), 1);
}

// Opens each listed popup once and ShopPopup a second time. Its count of 2 also shows that it
// stands in the list once, and the total is the list's length plus one.
TEST(QeAnalytics, TheSamePopupOpenedTwiceIsReportedTwice) {
    HeadlessWorld game;
    for (std::string_view popup : QeAnalytics::PopupClasses) {
        QeAnalytics::LogShowPopup(popup);
    }
    QeAnalytics::LogShowPopup("ShopPopup");
    EXPECT_EQ(game.analytics.CountEvents("ShowPopup_ShopPopup"), 2);
    EXPECT_EQ(game.analytics.CountEvents("ShowPopup_TTipPopup"), 1);
    EXPECT_EQ(game.analytics.EventNames().size(), std::size(QeAnalytics::PopupClasses) + 1);
}

TEST(QeAnalytics, RetentionEventsExistForDaysOneTwoThreeAndSeven) {
    EXPECT_EQ(QeAnalytics::StrictRetentionEvent(1), "StrictRetentionDay1");
    EXPECT_EQ(QeAnalytics::StrictRetentionEvent(2), "StrictRetentionDay2");
    EXPECT_EQ(QeAnalytics::StrictRetentionEvent(3), "StrictRetentionDay3");
    EXPECT_EQ(QeAnalytics::StrictRetentionEvent(7), "StrictRetentionDay7");
    // Days without an event, including 0 and a negative one, give an empty name instead of a
    // made-up one.
    for (int day : {0, 4, 5, 6, 8, 30, -1}) {
        EXPECT_TRUE(QeAnalytics::StrictRetentionEvent(day).empty()) << day;
    }
}

TEST(QeAnalytics, ReportsWithoutServicesOrWorldAreDropped) {
    {
        HeadlessWorld game;
        // The world exists but its services are gone, so a report has to check each pointer. The
        // recorder itself is still there to show that nothing arrived.
        game.world.analytics = nullptr;
        game.world.attribution = nullptr;
        QeAnalytics::ReportRewardEarned();
        QeAnalytics::LogLevelCleared(3);
        EXPECT_TRUE(game.analytics.Entries().empty());
    }
    // The block above has ended and taken its world with it. The second half depends on this, so
    // the test stops here if a world is still current.
    ASSERT_EQ(engine::World::Current(), nullptr);
    QeAnalytics::ReportRewardEarned();  // no world: nothing to do, nothing to crash
    QeAnalytics::LogShowPopup("ExitPopup");
}

// One recorder stands in for both the analytics and the attribution service. That is what lets the
// other tests compare the order of entries between the two.
TEST(RecordingAnalytics, KeepsTheLatestUserPropertyAndOneOrderAcrossBothServices) {
    platform::RecordingAnalytics recording;
    recording.SetUserProperty("Level", "1");
    recording.TrackEvent("af_ad_click", {{"af_adrev_ad_type", "Banner"}});
    recording.LogEvent("RVComplete");
    recording.SetUserProperty("Level", "2");
    EXPECT_EQ(recording.UserProperty("Level"), "2");
    EXPECT_FALSE(recording.UserProperty("Locale").has_value());
    // Both values of Level stay in the entries, while UserProperty answers with the latest.
    ASSERT_EQ(recording.Entries().size(), 4U);
    // Entry 1 is the tracked click, which sits between the property set before it and the event
    // logged after it.
    EXPECT_EQ(recording.Entries()[1].kind, Kind::Attribution);
    EXPECT_EQ(recording.AttributionNames(), std::vector<std::string>{"af_ad_click"});
    EXPECT_EQ(recording.EventNames(), std::vector<std::string>{"RVComplete"});
}

}  // namespace
