/*
 * Simulates an ad service on a clock that only Advance moves. Load results, display failures and
 * the start-up report are queued by Later with a due time and run from Advance, while clicks and
 * closes are reported straight from the call that causes them. A load makes its format ready,
 * OpenCard uses that up to put the single card on screen, and EndCard takes it down, so showing
 * the same format again needs a new load.
 */
#include "platform/local/HouseAds.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// Indexes the per-format arrays. The header reads ready_[1] for interstitials and ready_[2] for
// rewarded ads directly, so the numbering of AdFormat must agree with that.
constexpr std::size_t Slot(AdFormat format) { return static_cast<std::size_t>(format); }
constexpr std::string_view kNetwork = "House";
// Time sums of many frames carry rounding; a step this close counts as reached.
constexpr double kEpsilon = 1e-6;

}  // namespace

// Positions matter: entry 0 is also the banner, entries 0 and 1 alternate on interstitials, and
// entry 2 belongs to rewarded cards.
const std::vector<HouseAdContent>& HouseAds::Catalogue() {
    static const std::vector<HouseAdContent> ads = {
        {"Tournament", "Five timed rounds, one leaderboard. How fast are you?", "Play the tournament", "tournament",
         "House Ad Tournament"},
        {"2300 levels", "From 5x5 warm-ups to 15x15 mazes: how far can you go?", "Continue the levels", "classic",
         "House Ad Levels"},
        {"Stuck on a level?", "A hint links one line for you. Watch a short ad to earn one.", "Back to the board",
         "classic", "House Ad Hint"},
    };
    return ads;
}

HouseAds::HouseAds(Options options) : options_(options) {}

const HouseAdContent& HouseAds::bannerContent() const { return Catalogue()[0]; }

double HouseAds::cardSecondsLeft() const {
    const double length = card_ == Card::Interstitial ? options_.interstitialCloseAfter
                          : card_ == Card::Rewarded   ? options_.rewardedSeconds
                                                      : 0.0;
    const double left = length - cardElapsed_;
    // With a 5 s countdown and 4.9999995 s elapsed, the remainder is below kEpsilon and counts as
    // 0, in line with the reward test in Advance.
    return left > kEpsilon ? left : 0.0;
}

void HouseAds::Later(double seconds, std::function<void()> report) {
    // Even a delay of 0 waits for an Advance, so the caller is not called back from inside its own
    // request.
    pending_.push_back({now_ + seconds, std::move(report)});
}

void HouseAds::Advance(double seconds) {
    now_ += seconds;
    if (card_ != Card::None) {
        cardElapsed_ += seconds;
        if (card_ == Card::Rewarded && !rewardEarned_ && cardElapsed_ + kEpsilon >= options_.rewardedSeconds) {
            // Set before the report, so a card earns its reward once. The card itself stays open
            // until it is closed.
            rewardEarned_ = true;
            if (listener_ != nullptr) listener_->OnRewardReceived(units_[Slot(AdFormat::Rewarded)]);
        }
    }
    // Reports may add new ones (a reload after a close): take the due ones first.
    std::vector<Pending> due;
    // Moves the due reports to the back. The partition is stable, so they run in the order they
    // were queued, not sorted by due time.
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [this](const Pending& p) { return p.at > now_ + kEpsilon; });
    std::move(split, pending_.end(), std::back_inserter(due));
    pending_.erase(split, pending_.end());
    for (auto& p : due) p.report();
}

void HouseAds::Initialize() {
    Later(0.0, [this] {
        if (listener_ != nullptr) listener_->OnSdkInitialized();
    });
}

void HouseAds::RequestLoad(AdFormat format, std::string_view unit) {
    const std::size_t slot = Slot(format);
    units_[slot] = std::string(unit);
    // A request during a running load gets no report of its own, but the unit stored above is the
    // one the running load will name.
    if (loading_[slot]) return;
    loading_[slot] = true;
    Later(options_.loadSeconds, [this, format, slot] {
        loading_[slot] = false;
        // Read when the load ends, so a switch to ad-free during the delay already applies to it.
        if (options_.adFree) {
            ready_[slot] = false;
            if (listener_ != nullptr) listener_->OnAdLoadFailed(format, units_[slot], AdLoadError::NoFill);
            return;
        }
        if (format != AdFormat::Banner) ready_[slot] = true;
        if (listener_ != nullptr) listener_->OnAdLoaded(format, units_[slot], kNetwork);
    });
}

void HouseAds::CreateBanner(std::string_view unit) {
    bannerCreated_ = true;
    RequestLoad(AdFormat::Banner, unit);
}

void HouseAds::DestroyBanner(std::string_view) {
    bannerCreated_ = false;
    bannerShown_ = false;
}

float HouseAds::BannerHeightPixels() const { return options_.adFree ? 0.0F : options_.bannerHeightPixels; }

void HouseAds::LoadInterstitial(std::string_view unit) { RequestLoad(AdFormat::Interstitial, unit); }

void HouseAds::LoadRewarded(std::string_view unit) { RequestLoad(AdFormat::Rewarded, unit); }

void HouseAds::OpenCard(Card card, std::string_view unit, std::string_view placement) {
    const AdFormat format = card == Card::Interstitial ? AdFormat::Interstitial : AdFormat::Rewarded;
    units_[Slot(format)] = std::string(unit);
    // Fails when nothing is loaded or another card is up. In the second case the ready flag stays
    // set, so the loaded ad can still be shown later.
    if (!ready_[Slot(format)] || card_ != Card::None) {
        Later(0.0, [this, format] {
            if (listener_ != nullptr) listener_->OnAdDisplayFailed(format, units_[Slot(format)]);
        });
        return;
    }
    ready_[Slot(format)] = false;
    card_ = card;
    cardPlacement_ = std::string(placement);
    // Interstitials take turns: nextContent_ 0, 1, 2 picks entries 0, 1, 0. Rewarded cards do not
    // move the counter.
    cardContent_ = card == Card::Rewarded ? Catalogue()[2] : Catalogue()[nextContent_ % 2];
    if (card == Card::Interstitial) ++nextContent_;
    cardElapsed_ = 0.0;
    rewardEarned_ = false;
}

void HouseAds::ShowInterstitial(std::string_view unit, std::string_view placement) {
    OpenCard(Card::Interstitial, unit, placement);
}

void HouseAds::ShowRewarded(std::string_view unit, std::string_view placement) {
    OpenCard(Card::Rewarded, unit, placement);
}

void HouseAds::EndCard() {
    const AdFormat format = card_ == Card::Interstitial ? AdFormat::Interstitial : AdFormat::Rewarded;
    // Cleared before the report, so a listener that shows another loaded ad from OnAdHidden finds
    // the screen free. The format has to be read before this.
    card_ = Card::None;
    if (listener_ != nullptr) listener_->OnAdHidden(format, units_[Slot(format)]);
}

bool HouseAds::CloseCard() {
    if (card_ == Card::None) return false;
    // Only interstitials are held back. A rewarded card closed after 4 of its 15 s goes away
    // without a reward, since only Advance grants one.
    if (card_ == Card::Interstitial && cardSecondsLeft() > 0.0) return false;
    EndCard();
    return true;
}

std::string HouseAds::ClickBanner() {
    if (!bannerVisible()) return {};
    if (listener_ != nullptr) listener_->OnAdClicked(AdFormat::Banner, units_[Slot(AdFormat::Banner)]);
    return bannerContent().target;
}

std::string HouseAds::ClickCard() {
    if (card_ == Card::None) return {};
    const AdFormat format = card_ == Card::Interstitial ? AdFormat::Interstitial : AdFormat::Rewarded;
    // Copied first, because the reports below may lead the listener to open a card with other
    // content.
    const std::string target = cardContent_.target;
    if (listener_ != nullptr) listener_->OnAdClicked(format, units_[Slot(format)]);
    // The button closes the card only when closing is allowed anyway.
    if (cardSecondsLeft() <= 0.0) EndCard();
    return target;
}

void HouseAds::RequestAdvertisingId(std::function<void(std::string)> done) {
    // Answers with an empty string on a later Advance, so the caller's flow still completes.
    Later(0.0, [done = std::move(done)] {
        if (done) done(std::string());
    });
}

}  // namespace platform
