#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Ads.h"

namespace platform {

// Ad service for tests: records every request as one line ("LoadInterstitial UNIT",
// "ShowRewarded UNIT FreeHint", ...) and plays every report the real service can make
// when the test says so (loaded, load failed with a code, display failed, hidden,
// clicked, reward received). Reports go to the listener at once, about the unit last
// used for that format. A shown full-screen ad is no longer ready. Main thread only.
class ScriptedAds final : public Ads {
public:
    // --- reports ---
    void InitializeDone();
    // Marks the format ready (not for banners) and reports it loaded.
    void Loaded(AdFormat format, std::string network = "Scripted");
    void LoadFailed(AdFormat format, AdLoadError error);
    void DisplayFailed(AdFormat format);
    void Hidden(AdFormat format);
    void Clicked(AdFormat format);
    void RewardReceived();

    // --- what the game asked ---
    [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }
    // How many recorded calls start with `prefix`.
    [[nodiscard]] int CountCalls(std::string_view prefix) const;
    void ClearCalls() { calls_.clear(); }
    [[nodiscard]] bool bannerVisible() const { return bannerVisible_; }
    [[nodiscard]] bool muted() const { return muted_; }
    [[nodiscard]] AdsListener* listener() const { return listener_; }

    float bannerHeight = 150.0F;
    float density = 2.0F;
    std::string advertisingId = "00000000-0000-4000-8000-000000000000";

    void SetListener(AdsListener* listener) override { listener_ = listener; }
    void SetSdkKey(std::string_view key) override;
    void SetHasUserConsent(bool consent) override;
    void SetMuted(bool muted) override;
    void Initialize() override;
    void CreateBanner(std::string_view unit) override;
    void ShowBanner(std::string_view unit) override;
    void HideBanner(std::string_view unit) override;
    void DestroyBanner(std::string_view unit) override;
    [[nodiscard]] float BannerHeightPixels() const override { return bannerHeight; }
    [[nodiscard]] float ScreenDensity() const override { return density; }
    void LoadInterstitial(std::string_view unit) override;
    [[nodiscard]] bool IsInterstitialReady(std::string_view unit) const override;
    void ShowInterstitial(std::string_view unit, std::string_view placement) override;
    void LoadRewarded(std::string_view unit) override;
    [[nodiscard]] bool IsRewardedReady(std::string_view unit) const override;
    void ShowRewarded(std::string_view unit, std::string_view placement) override;
    void RequestAdvertisingId(std::function<void(std::string)> done) override;

private:
    void Record(std::string line) { calls_.push_back(std::move(line)); }
    [[nodiscard]] static std::size_t Slot(AdFormat format) { return static_cast<std::size_t>(format); }

    AdsListener* listener_ = nullptr;
    std::vector<std::string> calls_;
    std::array<std::string, 3> units_;
    std::array<bool, 3> ready_{};
    bool bannerVisible_ = false;
    bool muted_ = false;
};

}  // namespace platform
