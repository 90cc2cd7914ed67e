#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/Ads.h"

namespace platform {

// What a house ad says (in English) and which of the game's modes it points at. The view
// shows the localisation terms "<term> Title", "<term> Body" and "<term> Action", and the
// English texts where a term is missing.
struct HouseAdContent {
    std::string title;
    std::string body;
    std::string action;  // the button text
    std::string target;  // "tournament" or "classic"
    std::string term;    // the terms' common start: "House Ad Tournament"
};

// The desktop's ad service: house ads that the game draws itself (a view reads this
// model every frame and passes the player's taps back). Loads succeed after a short
// simulated delay; an interstitial card can be closed once its countdown ran out; a
// rewarded card reports its reward only when it ran to the end, and closing it earlier
// grants nothing. Ad-free: every load reports NoFill and the banner takes no space, so
// the policy above runs and logs as usual. Reports are made from Advance, on the main
// thread, in the frame they fall due.
class HouseAds final : public Ads {
public:
    struct Options {
        float bannerHeightPixels = 100.0F;  // at the window's pixel density
        float density = 1.0F;
        double loadSeconds = 0.5;             // from a load request to its report
        double interstitialCloseAfter = 5.0;  // seconds before the card can be closed
        double rewardedSeconds = 15.0;        // length of a rewarded card
        bool adFree = false;
    };
    enum class Card { None, Interstitial, Rewarded };

    explicit HouseAds(Options options);

    // --- what the view draws ---
    [[nodiscard]] bool bannerVisible() const { return bannerCreated_ && bannerShown_ && !options_.adFree; }
    [[nodiscard]] const HouseAdContent& bannerContent() const;
    [[nodiscard]] Card card() const { return card_; }
    [[nodiscard]] const HouseAdContent& cardContent() const { return cardContent_; }
    [[nodiscard]] const std::string& cardPlacement() const { return cardPlacement_; }
    // Seconds left before the card can be closed (interstitial) or earns its reward
    // (rewarded); 0 once there.
    [[nodiscard]] double cardSecondsLeft() const;
    [[nodiscard]] bool rewardEarned() const { return rewardEarned_; }
    [[nodiscard]] const Options& options() const { return options_; }
    void SetAdFree(bool adFree) { options_.adFree = adFree; }

    // --- what the view does ---
    // Runs the clock: pending loads report, the card's countdown runs.
    void Advance(double seconds);
    // The player closes the card; refused (false) while an interstitial's countdown runs.
    bool CloseCard();
    // The player taps the banner or the card's button: reported as a click; the card
    // closes when it could be closed anyway. Returns the mode the ad points at.
    std::string ClickBanner();
    std::string ClickCard();

    void SetListener(AdsListener* listener) override { listener_ = listener; }
    void SetSdkKey(std::string_view) override {}
    void SetHasUserConsent(bool) override {}
    void SetMuted(bool) override {}
    void Initialize() override;
    void CreateBanner(std::string_view unit) override;
    void ShowBanner(std::string_view) override { bannerShown_ = true; }
    void HideBanner(std::string_view) override { bannerShown_ = false; }
    void DestroyBanner(std::string_view) override;
    [[nodiscard]] float BannerHeightPixels() const override;
    [[nodiscard]] float ScreenDensity() const override { return options_.density; }
    void LoadInterstitial(std::string_view unit) override;
    [[nodiscard]] bool IsInterstitialReady(std::string_view) const override { return ready_[1]; }
    void ShowInterstitial(std::string_view unit, std::string_view placement) override;
    void LoadRewarded(std::string_view unit) override;
    [[nodiscard]] bool IsRewardedReady(std::string_view) const override { return ready_[2]; }
    void ShowRewarded(std::string_view unit, std::string_view placement) override;
    // No advertising identifier on the desktop.
    void RequestAdvertisingId(std::function<void(std::string)> done) override;

    // The house ads, in the order they take turns.
    static const std::vector<HouseAdContent>& Catalogue();

private:
    struct Pending {
        double at = 0.0;
        std::function<void()> report;
    };
    void Later(double seconds, std::function<void()> report);
    void RequestLoad(AdFormat format, std::string_view unit);
    void OpenCard(Card card, std::string_view unit, std::string_view placement);
    void EndCard();

    Options options_;
    AdsListener* listener_ = nullptr;
    double now_ = 0.0;
    std::vector<Pending> pending_;
    std::array<std::string, 3> units_;
    std::array<bool, 3> ready_{};
    std::array<bool, 3> loading_{};
    bool bannerCreated_ = false;
    bool bannerShown_ = false;
    std::size_t nextContent_ = 0;
    Card card_ = Card::None;
    HouseAdContent cardContent_;
    std::string cardPlacement_;
    double cardElapsed_ = 0.0;
    bool rewardEarned_ = false;
};

}  // namespace platform
