/*
 * Sends the game's reports to the services of the current world. The named reports go through
 * LogEvent, SetUserProperty and TrackAttribution, which do nothing when their service is null. The
 * service is looked up on every call and not kept, so a report follows a change of world.
 */
#include "shell/QeAnalytics.h"

#include "engine/Format.h"
#include "engine/World.h"

namespace {
platform::Analytics* CurrentAnalytics() {
    engine::World* world = engine::World::Current();
    return world != nullptr ? world->analytics : nullptr;
}

platform::Attribution* CurrentAttribution() {
    engine::World* world = engine::World::Current();
    return world != nullptr ? world->attribution : nullptr;
}

std::map<std::string, std::string> AdTypeValues(std::string_view adType) {
    // Copies both views into strings, so the map does not depend on the caller's text.
    return {{std::string(QeAnalytics::AttributionParamAdType), std::string(adType)}};
}
}  // namespace

void QeAnalytics::LogEvent(std::string_view name, const std::vector<platform::AnalyticsParam>& params) {
    if (platform::Analytics* analytics = CurrentAnalytics()) {
        analytics->LogEvent(name, params);
    }
}

void QeAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
    if (platform::Analytics* analytics = CurrentAnalytics()) {
        analytics->SetUserProperty(name, value);
    }
}

void QeAnalytics::TrackAttribution(std::string_view name, const std::map<std::string, std::string>& values) {
    if (platform::Attribution* attribution = CurrentAttribution()) {
        attribution->TrackEvent(name, values);
    }
}

std::string QeAnalytics::ShowPopupEvent(std::string_view popupClass) {
    // "ExitPopup" gives "ShowPopup_ExitPopup".
    return engine::Format(ShowPopupPattern, popupClass);
}

void QeAnalytics::LogShowPopup(std::string_view popupClass) { LogEvent(ShowPopupEvent(popupClass)); }

std::string_view QeAnalytics::StrictRetentionEvent(int day) {
    switch (day) {
        case 1:
            return StrictRetentionDay1;
        case 2:
            return StrictRetentionDay2;
        case 3:
            return StrictRetentionDay3;
        case 7:
            return StrictRetentionDay7;
        default:
            // LogEvent does not filter empty names, so a caller has to test for this result before
            // sending it.
            return {};
    }
}

void QeAnalytics::LogLevelCleared(std::int32_t level) {
    // The event carries the level as an integer and the property as text: level 12 sends 12, then
    // "12".
    LogEvent(LevelUp, {{std::string(ParamLevel), std::int64_t{level}}});
    SetUserProperty(PropertyLevel, std::to_string(level));
}

void QeAnalytics::LogHintSpent() {
    // The same constant fills both the item and the currency name, and the amount is always 1.
    LogEvent(SpendVirtualCurrency, {{std::string(ParamItemName), std::string(HintCurrency)},
                                    {std::string(ParamVirtualCurrencyName), std::string(HintCurrency)},
                                    {std::string(ParamValue), std::int64_t{1}}});
}

void QeAnalytics::TrackInterstitialView() {
    TrackAttribution(AttributionAdView, AdTypeValues(AdTypeInterstitial));
}

void QeAnalytics::ReportRewardEarned() {
    // One earned reward makes three reports, two for attribution and one for analytics, while an
    // interstitial makes only the ad view.
    TrackAttribution(AttributionAdView, AdTypeValues(AdTypeReward));
    TrackAttribution(AttributionRvComplete, AdTypeValues(AdTypeReward));
    LogEvent(RVComplete);
}

void QeAnalytics::TrackAdClick(std::string_view adType) {
    TrackAttribution(AttributionAdClick, AdTypeValues(adType));
}
