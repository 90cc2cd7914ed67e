/*
 * Drives the house ads by hand-fed time and checks what they report and show. The fixture sets a
 * listener that turns each report into a text line, so a test can compare both the wording and the
 * order of events. Time moves only when a test calls Advance, directly or in 0.1 second steps
 * through Run, so loads and card countdowns play out without real waiting. A typical test asks for
 * a load, runs past its delay, shows the ad, then closes or clicks it and reads the recorded
 * lines.
 */
#include "platform/local/HouseAds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::AdFormat;
using platform::HouseAds;

// Records every report as one line.
class Recorder final : public platform::AdsListener {
public:
    // Lines stay in arrival order; tests compare the whole list or just its end. Ad unit ids are
    // left out of the text.
    std::vector<std::string> lines;
    void OnSdkInitialized() override { lines.emplace_back("initialized"); }
    void OnAdLoaded(AdFormat f, std::string_view, std::string_view network) override {
        lines.push_back("loaded " + std::string(platform::AdFormatName(f)) + " " + std::string(network));
    }
    void OnAdLoadFailed(AdFormat f, std::string_view, platform::AdLoadError e) override {
        lines.push_back("failed " + std::string(platform::AdFormatName(f)) + " " +
                        std::string(platform::AdLoadErrorName(e)));
    }
    void OnAdDisplayFailed(AdFormat f, std::string_view) override {
        lines.push_back("display failed " + std::string(platform::AdFormatName(f)));
    }
    void OnAdHidden(AdFormat f, std::string_view) override {
        lines.push_back("hidden " + std::string(platform::AdFormatName(f)));
    }
    void OnAdClicked(AdFormat f, std::string_view) override {
        lines.push_back("clicked " + std::string(platform::AdFormatName(f)));
    }
    void OnRewardReceived(std::string_view) override { lines.emplace_back("reward"); }
};

// recorder is declared before ads, so it exists when the constructor hands over its address and is
// destroyed after ads, which may hold that pointer.
class HouseAdsTest : public ::testing::Test {
protected:
    HouseAdsTest() : ads(Options()) { ads.SetListener(&recorder); }
    // Static because it is called while ads is still being constructed. The two durations are
    // fixed here so that the step counts in the tests do not depend on the defaults.
    static HouseAds::Options Options() {
        HouseAds::Options o;
        o.interstitialCloseAfter = 5.0;
        o.rewardedSeconds = 15.0;
        return o;
    }
    // Repeated adding of 0.1 can land just under the target: ten additions give
    // 0.9999999999999999, which would let an eleventh step through. Taking 1e-9 off the limit
    // prevents that, so Run(0.5) makes exactly five steps.
    void Run(double seconds) {
        for (double t = 0.0; t < seconds - 1e-9; t += 0.1) ads.Advance(0.1);
    }
    Recorder recorder;
    HouseAds ads;
};

TEST_F(HouseAdsTest, LoadsReportAfterTheirDelayAndFillTheSlots) {
    ads.Initialize();
    ads.LoadInterstitial("i");
    ads.LoadRewarded("r");
    ads.CreateBanner("b");
    // A zero-length step delivers the initialization report but leaves the three loads waiting for
    // their delay.
    ads.Advance(0.0);
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"initialized"});
    EXPECT_FALSE(ads.IsInterstitialReady("i"));
    Run(0.5);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"initialized", "loaded Interstitial House",
                                                         "loaded Rewarded House", "loaded Banner House"}));
    EXPECT_TRUE(ads.IsInterstitialReady("i"));
    EXPECT_TRUE(ads.IsRewardedReady("r"));
    // A loaded banner stays hidden until ShowBanner is called.
    EXPECT_FALSE(ads.bannerVisible());
    ads.ShowBanner("b");
    EXPECT_TRUE(ads.bannerVisible());
}

TEST_F(HouseAdsTest, InterstitialClosesOnlyAfterItsCountdown) {
    ads.LoadInterstitial("i");
    Run(0.5);
    ads.ShowInterstitial("i", "Game_Clear");
    EXPECT_EQ(ads.card(), HouseAds::Card::Interstitial);
    // Showing uses up the loaded ad, so the slot is empty again while the card is still open.
    EXPECT_FALSE(ads.IsInterstitialReady("i"));
    Run(4.9);
    EXPECT_FALSE(ads.CloseCard());
    // 49 steps of 0.1 leave 5.0 - 4.9 = 0.1 seconds. The tolerance covers the rounding those steps
    // add up.
    EXPECT_NEAR(ads.cardSecondsLeft(), 0.1, 1e-6);
    Run(0.1);
    EXPECT_TRUE(ads.CloseCard());
    EXPECT_EQ(recorder.lines.back(), "hidden Interstitial");
    EXPECT_EQ(ads.card(), HouseAds::Card::None);
}

TEST_F(HouseAdsTest, RewardedCardGrantsOnlyWhenItRanToTheEnd) {
    ads.LoadRewarded("r");
    Run(0.5);
    ads.ShowRewarded("r", "FreeHint");
    Run(14.9);
    // Unlike the interstitial, a rewarded card can be closed before its time is up: at 14.9 of 15
    // seconds it closes and reports hidden, but no reward.
    EXPECT_TRUE(ads.CloseCard());  // closed early
    EXPECT_EQ(recorder.lines.back(), "hidden Rewarded");
    EXPECT_EQ(std::count(recorder.lines.begin(), recorder.lines.end(), "reward"), 0);

    ads.LoadRewarded("r");
    Run(0.5);
    ads.ShowRewarded("r", "FreeHint");
    Run(15.0);
    EXPECT_TRUE(ads.rewardEarned());
    EXPECT_TRUE(ads.CloseCard());
    // The last two lines belong to this second showing and pin the order: the reward is reported
    // before the card is hidden.
    const std::vector<std::string> tail(recorder.lines.end() - 2, recorder.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"reward", "hidden Rewarded"}));
}

TEST_F(HouseAdsTest, ShowingWithoutALoadedAdFailsToDisplay) {
    ads.ShowInterstitial("i", "Game_Clear");
    ads.Advance(0.0);
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"display failed Interstitial"});
    EXPECT_EQ(ads.card(), HouseAds::Card::None);
}

TEST_F(HouseAdsTest, ClicksReportAndPointAtTheGamesModes) {
    ads.CreateBanner("b");
    ads.LoadInterstitial("i");
    Run(0.5);
    ads.ShowBanner("b");
    EXPECT_EQ(ads.ClickBanner(), "tournament");
    ads.ShowInterstitial("i", "Game_Clear");
    const std::string target = ads.ClickCard();
    // Either mode is accepted, so the test does not depend on which one the card advertises.
    EXPECT_TRUE(target == "tournament" || target == "classic");
    EXPECT_EQ(ads.card(), HouseAds::Card::Interstitial);  // the countdown still runs
    EXPECT_EQ(recorder.lines.back(), "clicked Interstitial");
}

TEST_F(HouseAdsTest, AdFreeLoadsNothingAndTakesNoSpace) {
    ads.SetAdFree(true);
    ads.CreateBanner("b");
    ads.LoadInterstitial("i");
    ads.ShowBanner("b");
    Run(0.5);
    // Refused loads are still answered, in the order they were asked for, so a caller waiting on a
    // report is not left hanging.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"failed Banner NoFill", "failed Interstitial NoFill"}));
    EXPECT_FALSE(ads.bannerVisible());
    EXPECT_EQ(ads.BannerHeightPixels(), 0.0F);
}

}  // namespace
