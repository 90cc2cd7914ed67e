/*
 * Plays an ad SDK by script: the game's calls are noted as text, and the test fires the SDK's
 * answers itself. Loading or showing an ad triggers no listener callback. The two halves meet in
 * per-format slots, where the unit named at load or banner creation is repeated in later callbacks
 * and a ready flag tells whether an ad can be shown. Without a listener the events still update
 * the flags.
 */
#include "platform/headless/ScriptedAds.h"

#include <string>

namespace platform {

void ScriptedAds::InitializeDone() {
    if (listener_ != nullptr) listener_->OnSdkInitialized();
}

void ScriptedAds::Loaded(AdFormat format, std::string network) {
    // Set before the listener runs, so a listener that asks for readiness inside OnAdLoaded gets
    // true. Banners have no readiness query and skip the flag.
    if (format != AdFormat::Banner) ready_[Slot(format)] = true;
    if (listener_ != nullptr) listener_->OnAdLoaded(format, units_[Slot(format)], network);
}

void ScriptedAds::LoadFailed(AdFormat format, AdLoadError error) {
    ready_[Slot(format)] = false;
    if (listener_ != nullptr) listener_->OnAdLoadFailed(format, units_[Slot(format)], error);
}

// Leaves the ready flag alone, since the show call has already lowered it.
void ScriptedAds::DisplayFailed(AdFormat format) {
    if (listener_ != nullptr) listener_->OnAdDisplayFailed(format, units_[Slot(format)]);
}

void ScriptedAds::Hidden(AdFormat format) {
    if (listener_ != nullptr) listener_->OnAdHidden(format, units_[Slot(format)]);
}

void ScriptedAds::Clicked(AdFormat format) {
    if (listener_ != nullptr) listener_->OnAdClicked(format, units_[Slot(format)]);
}

// Carries the unit last given to LoadRewarded.
void ScriptedAds::RewardReceived() {
    if (listener_ != nullptr) listener_->OnRewardReceived(units_[Slot(AdFormat::Rewarded)]);
}

// A short prefix covers more: "SetMuted" counts both settings, "SetMuted true" only one of them.
int ScriptedAds::CountCalls(std::string_view prefix) const {
    int n = 0;
    for (const auto& call : calls_) {
        if (std::string_view(call).starts_with(prefix)) ++n;
    }
    return n;
}

void ScriptedAds::SetSdkKey(std::string_view key) { Record("SetSdkKey " + std::string(key)); }
void ScriptedAds::SetHasUserConsent(bool consent) {
    Record(std::string("SetHasUserConsent ") + (consent ? "true" : "false"));
}
void ScriptedAds::SetMuted(bool muted) {
    muted_ = muted;
    Record(std::string("SetMuted ") + (muted ? "true" : "false"));
}
void ScriptedAds::Initialize() { Record("Initialize"); }

void ScriptedAds::CreateBanner(std::string_view unit) {
    units_[Slot(AdFormat::Banner)] = std::string(unit);
    Record("CreateBanner " + std::string(unit));
}
// One flag serves all banner units, so hiding or destroying any unit clears it.
void ScriptedAds::ShowBanner(std::string_view unit) {
    bannerVisible_ = true;
    Record("ShowBanner " + std::string(unit));
}
void ScriptedAds::HideBanner(std::string_view unit) {
    bannerVisible_ = false;
    Record("HideBanner " + std::string(unit));
}
void ScriptedAds::DestroyBanner(std::string_view unit) {
    bannerVisible_ = false;
    Record("DestroyBanner " + std::string(unit));
}

void ScriptedAds::LoadInterstitial(std::string_view unit) {
    units_[Slot(AdFormat::Interstitial)] = std::string(unit);
    Record("LoadInterstitial " + std::string(unit));
}
// The unit is ignored because readiness is kept per format.
bool ScriptedAds::IsInterstitialReady(std::string_view) const { return ready_[Slot(AdFormat::Interstitial)]; }
void ScriptedAds::ShowInterstitial(std::string_view unit, std::string_view placement) {
    // Showing uses the ad up, so readiness stays false until the next Loaded. The call is recorded
    // even if no ad was ready.
    ready_[Slot(AdFormat::Interstitial)] = false;
    Record("ShowInterstitial " + std::string(unit) + " " + std::string(placement));
}

void ScriptedAds::LoadRewarded(std::string_view unit) {
    units_[Slot(AdFormat::Rewarded)] = std::string(unit);
    Record("LoadRewarded " + std::string(unit));
}
bool ScriptedAds::IsRewardedReady(std::string_view) const { return ready_[Slot(AdFormat::Rewarded)]; }
void ScriptedAds::ShowRewarded(std::string_view unit, std::string_view placement) {
    ready_[Slot(AdFormat::Rewarded)] = false;
    Record("ShowRewarded " + std::string(unit) + " " + std::string(placement));
}

// Runs `done` before returning, with the id set at that moment, so the caller must be ready for
// the answer inside this call.
void ScriptedAds::RequestAdvertisingId(std::function<void(std::string)> done) {
    Record("RequestAdvertisingId");
    if (done) done(advertisingId);
}

}  // namespace platform
