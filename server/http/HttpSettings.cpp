/*
 * Supplies the remote-config values that HttpSettings starts with; ordered_json keeps the keys in
 * the order they are assigned here, and the dumped text follows it.
 */
#include "http/HttpSettings.h"

nlohmann::ordered_json HttpSettings::DefaultRemoteConfig() {
    nlohmann::ordered_json config;
    config["ADS_LAUNCH_TIME_LIMIT"] = 0;
    config["ADS_TIME_LIMIT"] = 0;
    config["ADS_PLAY_COUNT_LIMIT"] = 2;
    config["ADS_BANNER_ENABLED"] = true;
    config["ADS_GAME_INTERSTITIAL_ENABLED"] = true;
    config["ADS_TOURNAMENT_INTERSTITIAL_ENABLED"] = true;
    config["ADS_FOCUS_INTERSTITIAL_ENABLED"] = true;
    config["TUTORIAL_ADS_FREE_LEVEL"] = 5;
    config["REVIEW_POPUP_ID"] = 1;
    config["REVIEW_POPUP_LEVEL"] = 20;
    return config;
}
