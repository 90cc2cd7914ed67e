/*
 * Requests, gates and follows up ads through the installed ad service. Once the service reports
 * that it is initialised, the first loads start; later ones follow when an ad closes, fails to
 * load or fails to display. A show request stores its callbacks in the manager, pauses the music
 * and sets isFullscreenAdsShowing; the service's hidden or display-failed report then runs the
 * stored callbacks, clears the flag and resumes the music. Returning to the app goes through the
 * same interstitial gate. If no ad service is installed, requests are answered as if no ad were
 * ready.
 */
#include "services/AdsManager.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/NativeBridge.h"
#include "platform/PreferenceStore.h"
#include "platform/WallClock.h"
#include "player/GameData.h"
#include "player/MusicManager.h"
#include "player/PrefKeys.h"
#include "services/ConfigManager.h"
#include "services/PlatformServices.h"
#include "services/UtcTicks.h"
#include "shell/QeAnalytics.h"

engine::Event<> AdsManager::OnRewardAdLoaded;
engine::Event<> AdsManager::OnBannerDestroyed;

namespace {

// Coming back after at least this long away may show a Focus interstitial.
constexpr double kFocusAwaySeconds = 5.0;

platform::Ads* TheAds() { return PlatformServices::Installed().ads; }

// With no native bridge to ask, the network counts as reachable, so loads are still attempted.
bool NetworkReachable() {
    platform::NativeBridge* native = PlatformServices::Installed().native;
    return native == nullptr || native->IsNetworkReachable();
}

void PauseMusic() {
    if (MusicManager* music = MusicManager::Instance()) music->Pause();
}

void ResumeMusic() {
    if (MusicManager* music = MusicManager::Instance()) music->Resume();
}

}  // namespace

// Without a clock the time stays 0, so elapsed times come out as 0 and a return to the app never
// reaches the Focus threshold.
std::int64_t AdsManager::Now() const {
    const platform::WallClock* clock = world().wallClock;
    return clock != nullptr ? clock->NowUnixMillis() : 0;
}

// Callers raise their counter first, so the first failure waits 2 s, the second 4 s and the third
// 8 s; a successful load sets the counter back to 0.
double AdsManager::RetryDelaySeconds(std::int32_t failures) { return std::ldexp(1.0, failures); }

void AdsManager::OnEnable() {
    // The service is given a single listener here, so a duplicate manager must neither replace
    // nor, in OnDisable, clear the one the real instance registered.
    if (platform::Ads* ads = TheAds(); ads != nullptr && IsTheInstance()) ads->SetListener(this);
}

void AdsManager::OnDisable() {
    if (platform::Ads* ads = TheAds(); ads != nullptr && IsTheInstance()) ads->SetListener(nullptr);
}

void AdsManager::Start() {
    if (!IsTheInstance()) return;
    platform::Ads* ads = TheAds();
    if (ads == nullptr) engine::LogWarning("AdsManager: no ad service installed; no ad is shown");
    if (ads != nullptr) {
        ads->SetSdkKey(sdkKey);
        ads->SetHasUserConsent(true);
        ads->Initialize();
    }
    // Both pacing times start at launch, so the launch limit and the ad interval are measured from
    // the same moment in ShowInterstitial.
    launchTime = Now();
    lastAdsTime = launchTime;
    if (ads != nullptr) {
        // The answer may come after the manager is destroyed; the weak pointer has expired by then
        // and the callback does nothing.
        std::weak_ptr<bool> alive = alive_;
        ads->RequestAdvertisingId([alive](std::string id) {
            if (alive.expired()) return;
            engine::LogInfo("Advertising ID : {}", id);
            if (platform::Ads* a = TheAds()) engine::LogInfo("Screen ScreenDensity : {}", a->ScreenDensity());
        });
    }
    RecordRetention();
}

// Sends the install event on the first run, and on later runs the event for the number of UTC days
// since then. The stored value is the midnight of the install day in ticks, not the time of the
// launch.
void AdsManager::RecordRetention() {
    platform::PreferenceStore* prefs = world().prefs;
    if (prefs == nullptr) return;
    const std::int64_t today = UtcTicks::UtcMidnight(launchTime);
    if (!prefs->HasKey(PrefKeys::FirstInstall)) {
        QeAnalytics::LogEvent(QeAnalytics::FirstInstall);
        prefs->SetString(PrefKeys::FirstInstall, std::to_string(today));
        return;
    }
    const std::string stored = prefs->GetString(PrefKeys::FirstInstall, "");
    std::int64_t installed = 0;
    const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), installed);
    // The whole string must be a number; a partly numeric value is ignored, and the stored text is
    // left as it is.
    if (error != std::errc() || end != stored.data() + stored.size()) return;
    // Both sides are midnights, so the hour does not matter: installing at 23:00 and launching at
    // 01:00 the next day gives 1.
    const std::int64_t days = (today - installed) / UtcTicks::kTicksPerDay;
    if (days < 1 || days > 7) return;
    const std::string_view key = QeAnalytics::StrictRetentionEvent(static_cast<int>(days));
    // The event name doubles as the preference key that marks it as sent, so several launches on
    // one day log it once.
    if (key.empty() || prefs->HasKey(key)) return;
    QeAnalytics::LogEvent(key);
    prefs->SetInt(key, 1);
}

// --- interstitials -----------------------------------------------------------------

bool AdsManager::ShowInterstitial(Placement where, std::function<void(bool)> callback,
                                  std::string_view placementName) {
    // Must come before the assignments below: the ad on screen still needs its own callback and
    // placement when it closes.
    if (isFullscreenAdsShowing) return false;
    interstitialCallback = std::move(callback);
    placement = where;
    // Counted before any check, so refused requests bring the next ad closer. With a limit of 2,
    // the first Game request is refused as too early and the second may show.
    if (where == Placement::Game) ++requestCount;
    const std::int64_t now = Now();
    const double sinceLaunch = static_cast<double>(now - launchTime) / 1000.0;
    const double sinceLastAd = static_cast<double>(now - lastAdsTime) / 1000.0;
    const ConfigManager* config = ConfigManager::Instance();
    // Shared exit for the refusals below: it tells the caller false through the callback and also
    // returns false.
    auto refuse = [this] {
        if (interstitialCallback) interstitialCallback(false);
        return false;
    };
    const bool switchedOn = where == Placement::Game         ? config->ADS_GAME_INTERSTITIAL_ENABLED
                            : where == Placement::Tournament ? config->ADS_TOURNAMENT_INTERSTITIAL_ENABLED
                            : where == Placement::Focus      ? config->ADS_FOCUS_INTERSTITIAL_ENABLED
                                                             : true;
    if (!switchedOn) return refuse();
    if (where == Placement::Game) {
        const platform::PreferenceStore* prefs = world().prefs;
        const std::int32_t lastStage =
            prefs != nullptr ? prefs->GetInt(PrefKeys::LastStage, PrefKeys::LastStageDefault) : 0;
        // The comparison includes the limit: with 5, a stored last stage of 5 still shows nothing
        // and 6 is the first that can. Without a preference store the stage counts as 0, which is
        // refused for any limit of 0 or more.
        if (lastStage <= config->TUTORIAL_ADS_FREE_LEVEL) return refuse();
    }
    platform::Ads* ads = TheAds();
    if (ads == nullptr || !ads->IsInterstitialReady(interstitialUnit)) {
        engine::LogInfo("ShowInterstitialAds :: IsInterstitialReady == false");
        return refuse();
    }
    const bool paced = sinceLastAd >= config->ADS_TIME_LIMIT && sinceLaunch >= config->ADS_LAUNCH_TIME_LIMIT &&
                       requestCount >= config->ADS_PLAY_COUNT_LIMIT;
    // Pacing holds back Game requests alone; other placements go ahead once they are switched on
    // and an ad is ready.
    if (!paced && where == Placement::Game) return refuse();
    QeAnalytics::TrackInterstitialView();
    PauseMusic();
    isFullscreenAdsShowing = true;
    ads->ShowInterstitial(interstitialUnit, placementName);
    return true;
}

void AdsManager::LoadInterstitial() {
    platform::Ads* ads = TheAds();
    // An interstitial that is already loaded is kept, so a delayed retry that comes late does not
    // request another.
    if (ads != nullptr && !ads->IsInterstitialReady(interstitialUnit)) ads->LoadInterstitial(interstitialUnit);
}

// --- banner --------------------------------------------------------------------------

void AdsManager::LoadBanner() {
    if (!NetworkReachable()) {
        engine::LogInfo("Network Not reachable");
        return;
    }
    if (!ConfigManager::Instance()->ADS_BANNER_ENABLED) {
        engine::LogInfo("LoadBanner: the banner is switched off by remote config");
        return;
    }
    engine::LogInfo("LoadBanner");
    if (platform::Ads* ads = TheAds()) ads->CreateBanner(bannerUnit);
}

void AdsManager::ShowBanner() {
    if (!ConfigManager::Instance()->ADS_BANNER_ENABLED) return;
    engine::LogInfo("ShowBanner");
    // Remembered even though the banner may not have loaded yet; OnAdLoaded reads it and shows the
    // banner when it arrives.
    isBannerShow = true;
    if (platform::Ads* ads = TheAds()) ads->ShowBanner(bannerUnit);
}

void AdsManager::HideBanner() {
    engine::LogInfo("HideBanner");
    // Clearing the wish as well as hiding keeps a banner that finishes loading later from
    // appearing by itself.
    isBannerShow = false;
    if (platform::Ads* ads = TheAds()) ads->HideBanner(bannerUnit);
}

void AdsManager::DestroyBanner() {
    isBannerShow = false;
    if (platform::Ads* ads = TheAds()) ads->DestroyBanner(bannerUnit);
    // Sent even when no ad service is installed, so listeners can rely on it after each call.
    OnBannerDestroyed.Invoke();
}

float AdsManager::GetBannerHeight() const {
    if (!ConfigManager::Instance()->ADS_BANNER_ENABLED) return 0.0F;
    const platform::Ads* ads = TheAds();
    const float height = ads != nullptr ? ads->BannerHeightPixels() : 0.0F;
    engine::LogInfo("AdSize : {}", height);
    return height;
}

// --- rewarded videos -----------------------------------------------------------------

void AdsManager::ShowRewardVideo(std::function<void()> onSuccess, std::function<void()> onClose,
                                 std::string_view placementName) {
    // Stored before the readiness check, because the refusal below reports through the stored
    // onClose. A new request replaces both callbacks of the previous one.
    onRewardAdsRewarded = std::move(onSuccess);
    onRewardAdsClosed = std::move(onClose);
    platform::Ads* ads = TheAds();
    if (ads != nullptr && ads->IsRewardedReady(rewardedUnit)) {
        PauseMusic();
        isFullscreenAdsShowing = true;
        ads->ShowRewarded(rewardedUnit, placementName);
        return;
    }
    if (onRewardAdsClosed) onRewardAdsClosed();
    engine::LogInfo("Reward Video is not loaded.");
}

bool AdsManager::IsRewardVideoLoaded() const {
    const platform::Ads* ads = TheAds();
    return ads != nullptr && ads->IsRewardedReady(rewardedUnit);
}

void AdsManager::LoadRewardVideo() {
    if (!NetworkReachable()) return;
    if (platform::Ads* ads = TheAds()) ads->LoadRewarded(rewardedUnit);
}

// --- reports of the ad service ---------------------------------------------------------

void AdsManager::OnSdkInitialized() {
    engine::LogInfo("OnAdsSdkInitializedEvent");
    // Loading starts from this report and not from Start, where the service has merely been asked
    // to initialise.
    if (platform::Ads* ads = TheAds()) ads->SetMuted(true);
    LoadInterstitial();
    LoadBanner();
    LoadRewardVideo();
}

void AdsManager::OnAdLoaded(platform::AdFormat format, std::string_view unit, std::string_view network) {
    switch (format) {
        case platform::AdFormat::Interstitial:
            engine::LogInfo("OnInterstitialLoadedEvent {}", network);
            if (unit == interstitialUnit) interstitialRetryCount = 0;
            break;
        case platform::AdFormat::Banner:
            engine::LogInfo("OnBannerAdLoadedEvent{}", network);
            if (isBannerShow) {
                // Goes through ShowBanner so that the remote switch is checked again; it may have
                // changed since the load was requested.
                ShowBanner();
            } else {
                if (platform::Ads* ads = TheAds()) ads->HideBanner(bannerUnit);
                engine::LogInfo("Banner Loaded => Hide");
            }
            break;
        case platform::AdFormat::Rewarded:
            engine::LogInfo("OnRewardedAdLoadedEvent{}", network);
            rewardedAdsRetryCount = 0;
            OnRewardAdLoaded.Invoke();
            break;
    }
}

void AdsManager::OnAdLoadFailed(platform::AdFormat format, std::string_view unit, platform::AdLoadError error) {
    const std::string_view code = platform::AdLoadErrorName(error);
    switch (format) {
        case platform::AdFormat::Interstitial:
            engine::LogInfo("OnInterstitialLoadFailedEvent {}", code);
            if (unit == interstitialUnit) {
                ++interstitialRetryCount;
                CallLater(static_cast<float>(RetryDelaySeconds(interstitialRetryCount)), engine::Clock::Real,
                          [this] { LoadInterstitial(); });
            }
            break;
        case platform::AdFormat::Banner:
            engine::LogInfo("OnBannerAdLoadFailedEvent :: {}", code);
            // No retry is scheduled for the banner here, unlike the two full-screen formats.
            break;
        case platform::AdFormat::Rewarded:
            engine::LogInfo("OnRewardedAdLoadFailedEvent :: {}", code);
            ++rewardedAdsRetryCount;
            CallLater(static_cast<float>(RetryDelaySeconds(rewardedAdsRetryCount)), engine::Clock::Real,
                      [this] { LoadRewardVideo(); });
            break;
    }
}

// Ends a show that never appeared: the interstitial caller is told false, the rewarded caller gets
// onClose without onSuccess, and a replacement is loaded.
void AdsManager::OnAdDisplayFailed(platform::AdFormat format, std::string_view unit) {
    if (format == platform::AdFormat::Interstitial) {
        engine::LogInfo("OnInterstitialAdFailedToDisplayEvent");
        isFullscreenAdsShowing = false;
        if (interstitialCallback) interstitialCallback(false);
        ResumeMusic();
        if (unit == interstitialUnit) LoadInterstitial();
    } else if (format == platform::AdFormat::Rewarded) {
        engine::LogInfo("OnRewardedAdFailedToDisplayEvent");
        if (onRewardAdsClosed) onRewardAdsClosed();
        isFullscreenAdsShowing = false;
        ResumeMusic();
        LoadRewardVideo();
    }
}

// Ends a full-screen ad that was shown. The reward itself is not decided here; OnRewardReceived
// handles it, and onClose runs whether or not it was earned.
void AdsManager::OnAdHidden(platform::AdFormat format, std::string_view) {
    if (format == platform::AdFormat::Interstitial) {
        engine::LogInfo("OnInterstitialHiddenEvent");
        // Cleared before the callback, so a callback that asks for another interstitial is not
        // turned away by the check at the top of ShowInterstitial.
        isFullscreenAdsShowing = false;
        // The placement is still that of the closed ad, since requests made while it was showing
        // returned before changing it. Closing a Focus or Tournament ad leaves the Game count
        // alone.
        if (placement == Placement::Game) requestCount = 0;
        LoadInterstitial();
        if (interstitialCallback) interstitialCallback(true);
        ResumeMusic();
    } else if (format == platform::AdFormat::Rewarded) {
        engine::LogInfo("OnRewardedAdHiddenEvent");
        // The flag is still set while this callback runs, so an interstitial requested from inside
        // it is refused and its own callback is not called.
        if (onRewardAdsClosed) onRewardAdsClosed();
        isFullscreenAdsShowing = false;
        LoadRewardVideo();
        ResumeMusic();
    }
}

void AdsManager::OnAdClicked(platform::AdFormat format, std::string_view) {
    switch (format) {
        case platform::AdFormat::Interstitial:
            engine::LogInfo("OnInterstitialClickedEvent");
            QeAnalytics::TrackAdClick(QeAnalytics::AdTypeInterstitial);
            break;
        case platform::AdFormat::Banner:
            engine::LogInfo("OnBannerAdClickedEvent");
            QeAnalytics::TrackAdClick(QeAnalytics::AdTypeBanner);
            break;
        case platform::AdFormat::Rewarded:
            engine::LogInfo("OnRewardedAdClickedEvent");
            QeAnalytics::TrackAdClick(QeAnalytics::AdTypeReward);
            break;
    }
}

// Pays out only. The music, the showing flag and the next load are left to OnAdHidden.
void AdsManager::OnRewardReceived(std::string_view) {
    engine::LogInfo("OnRewardedAdReceivedRewardEvent");
    if (onRewardAdsRewarded) onRewardAdsRewarded();
    QeAnalytics::ReportRewardEarned();
}

// --- return to the app ---------------------------------------------------------------

void AdsManager::OnApplicationPause(bool paused) {
    if (!IsTheInstance()) return;
    if (paused) {
        pausedTime = Now();
        return;
    }
    const double away = static_cast<double>(Now() - pausedTime) / 1000.0;
    // A full-screen ad can itself pause the app, so this return must not start a second one. It
    // leaves isPauseAdsProtected set for a later return.
    if (isFullscreenAdsShowing) {
        engine::LogInfo("Skip paused ads : Fullscreen ads showing");
        return;
    }
    const GameData* data = GameData::Instance();
    if (isPauseAdsProtected || (data != nullptr && data->currentGameMode == GameData::Screen::TournamentGame)) {
        // The protection covers one return and is used up here, also when the tournament game was
        // the reason for skipping.
        isPauseAdsProtected = false;
        engine::LogInfo("Skip paused ads : Protected");
        return;
    }
    // Being away for 4.9 s shows nothing, while 5.0 s asks for an ad. The remote switch and
    // readiness can still refuse it, but pacing does not apply to Focus.
    if (away >= kFocusAwaySeconds) ShowInterstitial(Placement::Focus, {}, "AppFocus");
}
