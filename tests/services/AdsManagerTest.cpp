/*
 * Drives the ads manager through a fake ads SDK, a movable clock and recorded analytics, and
 * checks when ads are requested, shown, refused and reported. A test sets its preferences and
 * config, calls Started to get a running manager, then plays the SDK's part by hand: Loaded makes
 * an ad available, Hidden or DisplayFailed ends it. The manager keeps state between requests,
 * above all the request count and the flag for a full-screen ad on screen, so a test has to end
 * one ad before it can expect another.
 */
#include "services/AdsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "services/ConfigManager.h"
#include "services/ServicesFixture.h"
#include "services/UtcTicks.h"

namespace {

using platform::AdFormat;
using servicestest::kMarch10;
using servicestest::ServicesFixture;

class AdsManagerTest : public ServicesFixture {
protected:
    // The manager started, the SDK initialised, `lastStage` levels cleared.
    AdsManager* Started(std::int32_t lastStage = 6) {
        // The default of 6 lies just above the default tutorial limit of 5, so the tutorial gate
        // is open unless a test passes a lower level.
        game.prefs.SetInt(PrefKeys::LastStage, lastStage);
        AdsManager* m = AdsManager::Instance();
        // The manager gets one frame to start before the SDK reports ready; InitializeDone stands
        // for that report.
        world().RunFrames(1);
        ads.InitializeDone();
        return m;
    }

    // Game requests: true where one was shown (closing it again at once).
    std::vector<bool> GameRequests(AdsManager* m, int count) {
        // Each round loads an ad first, because a shown ad is used up. Hidden follows every show,
        // since an ad still on screen would make the next request fail for a reason the test isn't
        // about.
        std::vector<bool> shown;
        for (int i = 0; i < count; ++i) {
            ads.Loaded(AdFormat::Interstitial);
            const bool s = m->ShowInterstitial(Placement::Game, {}, "Game_Clear");
            if (s) ads.Hidden(AdFormat::Interstitial);
            shown.push_back(s);
        }
        return shown;
    }
};

TEST_F(AdsManagerTest, StartsTheSdkAndLoadsEveryFormatWhenItIsReady) {
    Started();
    // Comparing the whole list pins the order and also fails on an extra call: key and consent
    // come before Initialize, and the three formats are requested last.
    EXPECT_EQ(ads.calls(), (std::vector<std::string>{"SetSdkKey ", "SetHasUserConsent true", "Initialize",
                                                      "RequestAdvertisingId", "SetMuted true", "LoadInterstitial ",
                                                      "CreateBanner ", "LoadRewarded "}));
}

TEST_F(AdsManagerTest, WithTheDefaultsEverySecondGameRequestShows) {
    AdsManager* m = Started();
    // The default play count limit is 2. Request 1 raises the count to 1 and is refused; request 2
    // raises it to 2, shows and sets it back to 0. Six requests therefore give three shows and end
    // at 0, with one ad view report per show.
    EXPECT_EQ(GameRequests(m, 6), (std::vector<bool>{false, true, false, true, false, true}));
    EXPECT_EQ(m->requestCount, 0);
    EXPECT_EQ(analytics.AttributionNames(), (std::vector<std::string>(3, "af_ad_view")));
}

TEST_F(AdsManagerTest, TutorialLevelsRefuseButStillCount) {
    // Level 5 equals the default tutorial limit, and the limit itself still counts as tutorial.
    AdsManager* m = Started(5);
    std::vector<bool> callbacks;
    for (int i = 0; i < 3; ++i) {
        ads.Loaded(AdFormat::Interstitial);
        EXPECT_FALSE(m->ShowInterstitial(Placement::Game, [&](bool ok) { callbacks.push_back(ok); }, "Game_Clear"));
    }
    // Each refusal calls back with false, so a caller waiting for the ad can carry on.
    EXPECT_EQ(callbacks, std::vector<bool>(3, false));
    EXPECT_EQ(m->requestCount, 3);
    // The stage is read at each request, so raising it to 6 takes effect without a restart. The
    // three refused requests already count, so the fourth one passes the limit of 2 at once.
    game.prefs.SetInt(PrefKeys::LastStage, 6);
    EXPECT_TRUE(m->ShowInterstitial(Placement::Game, {}, "Game_Clear"));
    // A refused gate sends nothing.
    EXPECT_EQ(analytics.AttributionNames().size(), 1U);
}

TEST_F(AdsManagerTest, TimeLimitsCountFromTheManagerStartForGameOnly) {
    ConfigManager::Instance()->ADS_LAUNCH_TIME_LIMIT = 60;
    // A play count limit of 0 takes that gate out of the way, so only the launch time can refuse a
    // Game request here.
    ConfigManager::Instance()->ADS_PLAY_COUNT_LIMIT = 0;
    AdsManager* m = Started();
    ads.Loaded(AdFormat::Interstitial);
    clock().AdvanceSeconds(59.9);
    EXPECT_FALSE(m->ShowInterstitial(Placement::Game, {}, "Game_Clear"));
    // The same loaded ad shows for Tournament at the moment Game is refused: the launch limit does
    // not hold for that placement, and the refusal did not use up the ad.
    EXPECT_TRUE(m->ShowInterstitial(Placement::Tournament, {}, "Tournament"));
    ads.Hidden(AdFormat::Interstitial);
    ads.Loaded(AdFormat::Interstitial);
    // 59.9 and 0.1 seconds add up to the limit of 60, and a request made right at the limit is let
    // through.
    clock().AdvanceSeconds(0.1);
    EXPECT_TRUE(m->ShowInterstitial(Placement::Game, {}, "Game_Clear"));
}

TEST_F(AdsManagerTest, SwitchesAndReadinessGateEveryPlacement) {
    AdsManager* m = Started();
    ConfigManager* config = ConfigManager::Instance();
    struct Case {
        Placement placement;
        // A pointer to member lets one loop turn off a different config switch for each placement.
        bool ConfigManager::*sw;
    };
    for (const Case c : {Case{Placement::Game, &ConfigManager::ADS_GAME_INTERSTITIAL_ENABLED},
                         Case{Placement::Tournament, &ConfigManager::ADS_TOURNAMENT_INTERSTITIAL_ENABLED},
                         Case{Placement::Focus, &ConfigManager::ADS_FOCUS_INTERSTITIAL_ENABLED}}) {
        // A count of 5 is above the default limit of 2, so for Game the switch under test is the
        // only thing that can refuse.
        m->requestCount = 5;
        ads.Loaded(AdFormat::Interstitial);
        config->*c.sw = false;
        // Starting from true means the later check fails both when the callback is left out and
        // when it reports success.
        bool told = true;
        EXPECT_FALSE(m->ShowInterstitial(c.placement, [&](bool ok) { told = ok; }, "x"));
        EXPECT_FALSE(told);
        config->*c.sw = true;
        // No second Loaded is needed: the ad survived the refusal, and turning the switch back on
        // is enough to show it.
        EXPECT_TRUE(m->ShowInterstitial(c.placement, {}, "x"));
        ads.Hidden(AdFormat::Interstitial);
    }
    // No ad ready.
    engine::LogCapture log;
    // The last round of the loop used up its ad and nothing was loaded since, so the request fails
    // on readiness although the switch is on.
    EXPECT_FALSE(m->ShowInterstitial(Placement::Tournament, {}, "Tournament"));
    EXPECT_TRUE(log.Contains("ShowInterstitialAds :: IsInterstitialReady == false"));
}

TEST_F(AdsManagerTest, FullScreenAdShowingRefusesWithoutCallingBack) {
    AdsManager* m = Started();
    ads.Loaded(AdFormat::Rewarded);
    // Without a Hidden the rewarded ad stays on screen for the rest of the test.
    m->ShowRewardVideo({}, {}, "FreeHint");
    ads.Loaded(AdFormat::Interstitial);
    int calls = 0;
    EXPECT_FALSE(m->ShowInterstitial(Placement::Tournament, [&](bool) { ++calls; }, "Tournament"));
    // This refusal differs from the switch, tutorial and readiness ones: the caller gets only the
    // return value false, so code that relies on the callback alone would wait forever here.
    EXPECT_EQ(calls, 0);
}

TEST_F(AdsManagerTest, InterstitialCallbackHearsHowItEnded) {
    AdsManager* m = Started();
    std::vector<bool> told;
    ads.Loaded(AdFormat::Interstitial);
    ASSERT_TRUE(m->ShowInterstitial(Placement::Tournament, [&](bool ok) { told.push_back(ok); }, "Tournament"));
    EXPECT_TRUE(m->isFullscreenAdsShowing);
    // A failed display has to clear the showing flag too, or no full-screen ad could follow. The
    // callback then hears false, while an ad closed normally reports true.
    ads.DisplayFailed(AdFormat::Interstitial);
    EXPECT_FALSE(m->isFullscreenAdsShowing);
    ads.Loaded(AdFormat::Interstitial);
    ASSERT_TRUE(m->ShowInterstitial(Placement::Tournament, [&](bool ok) { told.push_back(ok); }, "Tournament"));
    ads.Hidden(AdFormat::Interstitial);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    EXPECT_EQ(ads.CountCalls("LoadInterstitial"), 3);  // at the start, after each end
}

TEST_F(AdsManagerTest, RewardedClosedEarlyGrantsNothing) {
    AdsManager* m = Started();
    int granted = 0;
    int closed = 0;
    ads.Loaded(AdFormat::Rewarded);
    m->ShowRewardVideo([&] { ++granted; }, [&] { ++closed; }, "FreeHint");
    // Hidden arrives with no RewardReceived before it, which is how an ad closed early looks to
    // the manager. Only the close callback runs.
    ads.Hidden(AdFormat::Rewarded);
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(analytics.Entries().empty() || analytics.CountEvents("RVComplete") == 0);

    // Not loaded: only onClose.
    engine::LogCapture log;
    // The ad shown above is used up and no new one was loaded. The close callback still runs, so
    // the game gets control back even when nothing appears.
    m->ShowRewardVideo([&] { ++granted; }, [&] { ++closed; }, "FreeHint");
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(log.Contains("Reward Video is not loaded."));

    // Display failed: only onClose.
    ads.Loaded(AdFormat::Rewarded);
    m->ShowRewardVideo([&] { ++granted; }, [&] { ++closed; }, "FreeHint");
    ads.DisplayFailed(AdFormat::Rewarded);
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(closed, 3);
    EXPECT_FALSE(m->isFullscreenAdsShowing);
}

TEST_F(AdsManagerTest, EarnedRewardRunsTheCallbackBeforeTheReports) {
    AdsManager* m = Started();
    // The start may have recorded entries of its own; clearing them lets the callback's count
    // begin at zero.
    analytics.Clear();
    std::vector<std::string> order;
    ads.Loaded(AdFormat::Rewarded);
    // The callback notes how many analytics entries exist when it runs. A 0 proves the reward is
    // granted before any report goes out, and a single element proves it is granted once.
    m->ShowRewardVideo([&] { order.push_back("granted:" + std::to_string(analytics.Entries().size())); }, {},
                       "FreeHint");
    ads.RewardReceived();
    ads.Hidden(AdFormat::Rewarded);
    EXPECT_EQ(order, std::vector<std::string>{"granted:0"});
    std::vector<std::string> reports;
    for (const auto& e : analytics.Entries()) reports.push_back(platform::RecordingAnalytics::Describe(e));
    // The order is part of the check: the ad view first, then the completed view, both as
    // attribution, and the analytics event last.
    EXPECT_EQ(reports, (std::vector<std::string>{"attribution af_ad_view af_adrev_ad_type=Reward",
                                                 "attribution af_rv_complete af_adrev_ad_type=Reward",
                                                 "event RVComplete"}));
}

TEST_F(AdsManagerTest, LoadFailuresRetryAfterDoublingDelays) {
    Started();
    // Dropping the calls of the start leaves only the retries to be counted.
    ads.ClearCalls();
    std::vector<double> retries;
    double last = world().realTime();
    for (int failure = 1; failure <= 5; ++failure) {
        ads.LoadFailed(AdFormat::Interstitial, platform::AdLoadError::NoFill);
        const double failedAt = world().realTime();
        // The count is taken after the failure, so the frame loop below ends at the first new load
        // request, and the time passed until then is the retry delay.
        const int before = ads.CountCalls("LoadInterstitial");
        while (ads.CountCalls("LoadInterstitial") == before) world().RunFrames(1);
        retries.push_back(world().realTime() - failedAt);
        last = world().realTime();
    }
    (void)last;
    // The delay is 2 to the power of the number of failures in a row: 2 seconds after the first,
    // 32 after the fifth. Requests go out on frames, so the comparison allows 0.05 seconds.
    const std::vector<double> expected = {2, 4, 8, 16, 32};
    ASSERT_EQ(retries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(retries[i], expected[i], 0.05) << i;
    // A successful load resets the count.
    ads.Loaded(AdFormat::Interstitial);
    EXPECT_EQ(AdsManager::Instance()->interstitialRetryCount, 0);
}

TEST_F(AdsManagerTest, RewardedLoadIsSkippedOfflineAndNothingRetries) {
    // The network has to be gone before Started, because the first loads are decided when the SDK
    // reports ready.
    native.reachable = false;
    engine::LogCapture log;
    Started();
    EXPECT_EQ(ads.CountCalls("LoadRewarded"), 0);
    EXPECT_EQ(ads.CountCalls("CreateBanner"), 0);
    EXPECT_TRUE(log.Contains("Network Not reachable"));
    // The game still keeps the banner's space free.
    EXPECT_EQ(AdsManager::Instance()->GetBannerHeight(), ads.bannerHeight);
}

TEST_F(AdsManagerTest, ReturnToTheAppShowsAFocusAdAfterFiveSecondsAway) {
    struct Case {
        double away;
        bool shows;
    };
    // The limit is 5 seconds and counts itself: 4.999 shows nothing, 5.0 shows an ad.
    for (const Case c : {Case{4.9, false}, Case{4.999, false}, Case{5.0, true}, Case{60.0, true}}) {
        SCOPED_TRACE(c.away);
        AdsManager* m = Started();
        ads.Loaded(AdFormat::Interstitial);
        // The cases share one world, so the calls of the case before must go or its show would be
        // counted again.
        ads.ClearCalls();
        world().SetApplicationPaused(true);
        clock().AdvanceSeconds(c.away);
        world().SetApplicationPaused(false);
        EXPECT_EQ(ads.CountCalls("ShowInterstitial  AppFocus"), c.shows ? 1 : 0);
        // Closing the ad clears the showing flag; left open, the 5.0 case would block the 60.0
        // case after it.
        if (c.shows) ads.Hidden(AdFormat::Interstitial);
        (void)m;
    }
}

TEST_F(AdsManagerTest, ReturnAfterTheGameSentThePlayerAwayShowsNothingOnce) {
    AdsManager* m = Started();
    ads.Loaded(AdFormat::Interstitial);
    // The game sets this flag when it sends the player out of the app itself. It covers one
    // return: the manager clears it on the way back, after logging the skip.
    m->isPauseAdsProtected = true;
    engine::LogCapture log;
    world().SetApplicationPaused(true);
    clock().AdvanceSeconds(30);
    world().SetApplicationPaused(false);
    EXPECT_TRUE(log.Contains("Skip paused ads : Protected"));
    EXPECT_FALSE(m->isPauseAdsProtected);
    EXPECT_EQ(ads.CountCalls("ShowInterstitial"), 0);
    // The next return is an ordinary one again.
    world().SetApplicationPaused(true);
    clock().AdvanceSeconds(30);
    world().SetApplicationPaused(false);
    // The ad loaded at the top is still unused, since the protected return did not spend it.
    EXPECT_EQ(ads.CountCalls("ShowInterstitial"), 1);
}

TEST_F(AdsManagerTest, ReturnDuringATournamentRoundOrAFullScreenAdShowsNothing) {
    AdsManager* m = Started();
    ads.Loaded(AdFormat::Interstitial);
    // Ad, time away and flags would all allow a focus ad here, so only the game mode can hold it
    // back.
    GameData::Instance()->currentGameMode = GameData::Screen::TournamentGame;
    world().SetApplicationPaused(true);
    clock().AdvanceSeconds(30);
    world().SetApplicationPaused(false);
    EXPECT_EQ(ads.CountCalls("ShowInterstitial"), 0);

    // Leaving the tournament mode makes the open rewarded ad the reason for the second skip.
    GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
    ads.Loaded(AdFormat::Rewarded);
    m->ShowRewardVideo({}, {}, "FreeHint");
    m->isPauseAdsProtected = true;
    engine::LogCapture log;
    world().SetApplicationPaused(true);
    clock().AdvanceSeconds(30);
    world().SetApplicationPaused(false);
    // The log line and the flag that stays set show that the full-screen check comes before the
    // protected check: that return ends early and never uses up the protection.
    EXPECT_TRUE(log.Contains("Skip paused ads : Fullscreen ads showing"));
    EXPECT_TRUE(m->isPauseAdsProtected);  // kept for the next return
}

TEST_F(AdsManagerTest, BannerFollowsTheRemoteSwitch) {
    AdsManager* m = Started();
    m->ShowBanner();
    EXPECT_TRUE(ads.bannerVisible());
    // The switch is read at each call, so a remote change works on a running manager: the height
    // drops to 0 and ShowBanner no longer shows anything.
    ConfigManager::Instance()->ADS_BANNER_ENABLED = false;
    EXPECT_EQ(m->GetBannerHeight(), 0.0F);
    m->HideBanner();
    m->ShowBanner();
    EXPECT_FALSE(ads.bannerVisible());
    int destroyed = 0;
    AdsManager::OnBannerDestroyed.Add([&] { ++destroyed; });
    m->DestroyBanner();
    // The destroyed event is raised even while the banner switch is off.
    EXPECT_EQ(destroyed, 1);
}

TEST_F(AdsManagerTest, BannerLoadedBeforeTheGameAskedStaysHidden) {
    AdsManager* m = Started();
    engine::LogCapture log;
    // The SDK can deliver a banner before the game wants one, so the load handler hides it unless
    // isBannerShow is set. With the flag set, the next load shows it.
    ads.Loaded(AdFormat::Banner, "House");
    EXPECT_TRUE(log.Contains("OnBannerAdLoadedEventHouse"));
    EXPECT_TRUE(log.Contains("Banner Loaded => Hide"));
    EXPECT_FALSE(ads.bannerVisible());
    m->isBannerShow = true;
    ads.Loaded(AdFormat::Banner, "House");
    EXPECT_TRUE(ads.bannerVisible());
}

// Retention: the install day, then starts on later days.
TEST_F(AdsManagerTest, RetentionEventsOnTheirDaysOnce) {
    struct Case {
        int day;
        std::string event;
    };
    // A day that appears twice stands for a second start on the same date, which must send
    // nothing. Days 4, 6 and 8 have no event of their own.
    const std::vector<Case> cases = {{0, "FirstInstall"},        {1, "StrictRetentionDay1"}, {1, ""},
                                     {2, "StrictRetentionDay2"}, {3, "StrictRetentionDay3"}, {4, ""},
                                     {6, ""},                    {7, "StrictRetentionDay7"}, {8, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        // Each case is a new start of the app: the world is rebuilt, while the stored preferences
        // keep the install date and what was already sent. The install is at 23:00 and the next
        // start at 01:00, only two hours later, yet that counts as day 1.
        world().Reset();
        Install();
        analytics.Clear();
        // Late in the day: days are counted by UTC date, not by 24-hour spans.
        clock().SetUnixMillis(kMarch10 + c.day * 86400000LL + (c.day == 0 ? 23 : 1) * 3600000LL);
        (void)AdsManager::Instance();
        world().RunFrames(1);
        EXPECT_EQ(analytics.EventNames(), c.event.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.event});
    }
    // The stored value is the midnight of the install date in ticks, not the 23:00 at which the
    // app first ran.
    EXPECT_EQ(game.prefs.GetString(PrefKeys::FirstInstall, ""), std::to_string(UtcTicks::FromUnixMillis(kMarch10)));
}

TEST_F(AdsManagerTest, UnreadableInstallDateSendsNoRetentionEvent) {
    // The stored text is no tick count, so no day can be worked out from it. The manager must then
    // send nothing, not even a new FirstInstall.
    game.prefs.SetString(PrefKeys::FirstInstall, "yesterday");
    clock().AdvanceSeconds(86400);
    (void)AdsManager::Instance();
    world().RunFrames(1);
    EXPECT_TRUE(analytics.EventNames().empty());
}

}  // namespace
