#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Analytics.h"

// Every analytics event, parameter and user property and every attribution event the
// game sends, with static functions that send them to the current world's analytics and
// attribution services. A world without them, or no world, drops the report silently:
// reports never wait, never fail and never change what the game does. Main thread only.
class QeAnalytics {
public:
    // --- analytics events ---
    // The first start of the install.
    static constexpr std::string_view FirstInstall = "FirstInstall";
    // 1, 2, 3 and 7 days (by UTC date) after the install date, each once per install.
    static constexpr std::string_view StrictRetentionDay1 = "StrictRetentionDay1";
    static constexpr std::string_view StrictRetentionDay2 = "StrictRetentionDay2";
    static constexpr std::string_view StrictRetentionDay3 = "StrictRetentionDay3";
    static constexpr std::string_view StrictRetentionDay7 = "StrictRetentionDay7";
    // A rewarded video's reward was earned.
    static constexpr std::string_view RVComplete = "RVComplete";
    // A popup was created; {0} is its class name (one of PopupClasses).
    static constexpr std::string_view ShowPopupPattern = "ShowPopup_{0}";
    // The analytics service's predefined level-up event and its level parameter.
    static constexpr std::string_view LevelUp = "level_up";
    static constexpr std::string_view ParamLevel = "level";
    // The predefined spend-virtual-currency event and its parameters.
    static constexpr std::string_view SpendVirtualCurrency = "spend_virtual_currency";
    static constexpr std::string_view ParamItemName = "item_name";
    static constexpr std::string_view ParamVirtualCurrencyName = "virtual_currency_name";
    static constexpr std::string_view ParamValue = "value";
    // The item and the currency a hint is spent as.
    static constexpr std::string_view HintCurrency = "Hint";

    // The popup classes that report their opening.
    static constexpr std::string_view PopupClasses[] = {
        "AllClearPopup", "AvatarPopup",  "ExitPopup",    "GiftPopup",    "NamePopup",
        "NetworkPopup",  "PromoPopup",   "ReviewPopup",  "SettingPopup", "ShopPopup",
        "T2MinPopup",    "TResultPopup", "TRewardPopup", "TTipPopup"};

    // --- user properties (text values) ---
    static constexpr std::string_view PropertyLaunchCount = "LaunchCount";
    static constexpr std::string_view PropertyLanguage = "Language";
    static constexpr std::string_view PropertyLocale = "Locale";
    static constexpr std::string_view PropertyFirstOpenDate = "FirstOpenDate";
    static constexpr std::string_view PropertyLevel = "Level";

    // --- attribution events (every value is text) ---
    static constexpr std::string_view AttributionAdView = "af_ad_view";
    static constexpr std::string_view AttributionRvComplete = "af_rv_complete";
    static constexpr std::string_view AttributionAdClick = "af_ad_click";
    static constexpr std::string_view AttributionParamAdType = "af_adrev_ad_type";
    static constexpr std::string_view AdTypeInterstitial = "Interstitial";
    static constexpr std::string_view AdTypeReward = "Reward";
    static constexpr std::string_view AdTypeBanner = "Banner";

    // --- sending ---
    static void LogEvent(std::string_view name, const std::vector<platform::AnalyticsParam>& params = {});
    static void SetUserProperty(std::string_view name, std::string_view value);
    static void TrackAttribution(std::string_view name, const std::map<std::string, std::string>& values);

    // --- the catalogue's reports, one function each ---
    // "ShowPopup_<popupClass>".
    [[nodiscard]] static std::string ShowPopupEvent(std::string_view popupClass);
    static void LogShowPopup(std::string_view popupClass);
    // The retention event of `day` (1, 2, 3 or 7); empty for any other day.
    [[nodiscard]] static std::string_view StrictRetentionEvent(int day);
    // A cleared classic level: the level-up event with its level, then the "Level"
    // user property.
    static void LogLevelCleared(std::int32_t level);
    // The hint button applied a hint: one "Hint" spent.
    static void LogHintSpent();
    // An interstitial passed the gate and is about to show.
    static void TrackInterstitialView();
    // A rewarded video's reward was earned: "af_ad_view" and "af_rv_complete" with
    // "Reward", then the "RVComplete" event.
    static void ReportRewardEarned();
    // The player tapped an ad of `adType` ("Interstitial", "Banner" or "Reward").
    static void TrackAdClick(std::string_view adType);
};
