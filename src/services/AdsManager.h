#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/DelayedCall.h"
#include "engine/Event.h"
#include "platform/Ads.h"
#include "services/Placement.h"
#include "shell/QeSingleton.h"

// Decides when the game shows ads and drives the ad service: the banner at the bottom,
// interstitials behind a gate at four placements, rewarded videos for a hint, and the
// return-to-app interstitial (skipped after the game itself sent the player away). It
// also sends the install and retention analytics events at its start. Thresholds are
// read from ConfigManager at each decision. Times are UTC milliseconds of the world's
// wall clock. Main thread only.
class AdsManager : public QeSingleton<AdsManager>, private platform::AdsListener {
public:
    static constexpr std::string_view kClassName = "AdsManager";

    // A rewarded video has loaded.
    static engine::Event<> OnRewardAdLoaded;
    // DestroyBanner ran.
    static engine::Event<> OnBannerDestroyed;

    // Ad account settings (fixed at build time; the settings file may replace them).
    std::string sdkKey;
    std::string bannerUnit;
    std::string interstitialUnit;
    std::string rewardedUnit;

    std::function<void(bool)> interstitialCallback;  // given to the last ShowInterstitial
    std::function<void()> onRewardAdsRewarded;        // given to the last ShowRewardVideo
    std::function<void()> onRewardAdsClosed;
    std::int64_t launchTime = 0;   // when the manager started
    std::int64_t lastAdsTime = 0;  // set at the start; nothing moves it afterwards
    Placement placement = Placement::None;
    std::int32_t requestCount = 0;  // Game requests since the last Game interstitial closed
    bool isBannerShow = false;
    bool isFullscreenAdsShowing = false;
    std::int32_t interstitialRetryCount = 0;
    std::int32_t rewardedAdsRetryCount = 0;
    // Set just before the game sends the player out of the app; the next return then
    // shows no ad.
    bool isPauseAdsProtected = false;
    std::int64_t pausedTime = 0;

    // True when an interstitial is being shown; otherwise `callback` (may be empty) is
    // told false, except when a full-screen ad is already showing (then it is not called).
    bool ShowInterstitial(Placement where, std::function<void(bool)> callback, std::string_view placementName);
    // Shows a rewarded video; `onSuccess` runs only when the reward is earned, `onClose`
    // when it closes or cannot be shown. Either may be empty.
    void ShowRewardVideo(std::function<void()> onSuccess, std::function<void()> onClose,
                         std::string_view placementName);
    [[nodiscard]] bool IsRewardVideoLoaded() const;

    void ShowBanner();
    void HideBanner();
    void DestroyBanner();
    // Pixels the banner takes at the bottom; 0 while the banner is switched off remotely.
    [[nodiscard]] float GetBannerHeight() const;

    void LoadInterstitial();
    void LoadBanner();
    void LoadRewardVideo();

    // Delay before the next load after `failures` consecutive failures: 2^failures s.
    [[nodiscard]] static double RetryDelaySeconds(std::int32_t failures);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;

private:
    void RecordRetention();
    [[nodiscard]] std::int64_t Now() const;

    // platform::AdsListener
    void OnSdkInitialized() override;
    void OnAdLoaded(platform::AdFormat format, std::string_view unit, std::string_view network) override;
    void OnAdLoadFailed(platform::AdFormat format, std::string_view unit, platform::AdLoadError error) override;
    void OnAdDisplayFailed(platform::AdFormat format, std::string_view unit) override;
    void OnAdHidden(platform::AdFormat format, std::string_view unit) override;
    void OnAdClicked(platform::AdFormat format, std::string_view unit) override;
    void OnRewardReceived(std::string_view unit) override;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
