#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class AdFormat { Banner, Interstitial, Rewarded };

// Why an ad did not load, as an ad-mediation service reports it.
enum class AdLoadError { NoFill, NetworkError, Timeout, InvalidRequest, InternalError };

// "NoFill", "NetworkError", "Timeout", "InvalidRequest", "InternalError".
[[nodiscard]] std::string_view AdLoadErrorName(AdLoadError error);
// "Banner", "Interstitial", "Rewarded".
[[nodiscard]] std::string_view AdFormatName(AdFormat format);

// What the ad service reports. Every call comes on the main thread; `unit` is the ad
// unit the report is about.
class AdsListener {
public:
    virtual ~AdsListener() = default;
    virtual void OnSdkInitialized() = 0;
    virtual void OnAdLoaded(AdFormat format, std::string_view unit, std::string_view network) = 0;
    virtual void OnAdLoadFailed(AdFormat format, std::string_view unit, AdLoadError error) = 0;
    // Banners never fail to display; the ad services only report it for full-screen ads.
    virtual void OnAdDisplayFailed(AdFormat format, std::string_view unit) = 0;
    // A full-screen ad closed.
    virtual void OnAdHidden(AdFormat format, std::string_view unit) = 0;
    virtual void OnAdClicked(AdFormat format, std::string_view unit) = 0;
    // The player watched a rewarded ad long enough to earn its reward.
    virtual void OnRewardReceived(std::string_view unit) = 0;
};

// The ad-mediation service: a banner at the bottom centre, interstitials and rewarded
// ads, each by unit identifier. Requests return at once; outcomes arrive through the
// listener. Main thread only.
class Ads {
public:
    virtual ~Ads() = default;

    // Receives every report from now on; null: none.
    virtual void SetListener(AdsListener* listener) = 0;
    virtual void SetSdkKey(std::string_view key) = 0;
    virtual void SetHasUserConsent(bool consent) = 0;
    virtual void SetMuted(bool muted) = 0;
    // Starts the service; OnSdkInitialized follows.
    virtual void Initialize() = 0;

    virtual void CreateBanner(std::string_view unit) = 0;
    virtual void ShowBanner(std::string_view unit) = 0;
    virtual void HideBanner(std::string_view unit) = 0;
    virtual void DestroyBanner(std::string_view unit) = 0;
    // Height in device pixels of the standard banner for this screen.
    [[nodiscard]] virtual float BannerHeightPixels() const = 0;
    // Device pixels per density-independent pixel.
    [[nodiscard]] virtual float ScreenDensity() const = 0;

    virtual void LoadInterstitial(std::string_view unit) = 0;
    [[nodiscard]] virtual bool IsInterstitialReady(std::string_view unit) const = 0;
    virtual void ShowInterstitial(std::string_view unit, std::string_view placement) = 0;

    virtual void LoadRewarded(std::string_view unit) = 0;
    [[nodiscard]] virtual bool IsRewardedReady(std::string_view unit) const = 0;
    virtual void ShowRewarded(std::string_view unit, std::string_view placement) = 0;

    // Calls back on the main thread with the device's advertising identifier (empty when
    // the device gives none).
    virtual void RequestAdvertisingId(std::function<void(std::string)> done) = 0;
};

}  // namespace platform
