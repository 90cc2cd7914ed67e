#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/QeSingleton.h"

// The tunable numbers of the ad policy and the review request, with built-in defaults,
// replaced by the remote-config service's values when a fetch succeeds and whenever it
// pushes an update. Readers read the fields at the moment of their decision. A remote
// value of the wrong type or outside its field's range is refused: the field keeps its
// current value and one log line names it.
class ConfigManager : public QeSingleton<ConfigManager> {
public:
    static constexpr std::string_view kClassName = "ConfigManager";

    std::int32_t ADS_LAUNCH_TIME_LIMIT = 0;  // seconds since the ad manager started
    std::int32_t ADS_TIME_LIMIT = 0;         // seconds since the last-ad time
    std::int32_t ADS_PLAY_COUNT_LIMIT = 2;   // Game requests between Game interstitials
    bool ADS_BANNER_ENABLED = true;
    bool ADS_GAME_INTERSTITIAL_ENABLED = true;
    bool ADS_TOURNAMENT_INTERSTITIAL_ENABLED = true;
    bool ADS_FOCUS_INTERSTITIAL_ENABLED = true;
    std::int32_t TUTORIAL_ADS_FREE_LEVEL = 5;  // Game interstitials only past this level
    std::int32_t REVIEW_POPUP_ID = 1;          // current review campaign
    std::int32_t REVIEW_POPUP_LEVEL = 20;      // lowest cleared level for the review request
    bool isListenerInit = false;

    // Hands the defaults to the remote-config service, fetches (3 hours of cache),
    // activates and reads the values, then registers the update listener once. `done`
    // runs on the main thread when it ends: true when remote values were applied, false
    // when the fetch failed or no service is installed (the fields keep their values).
    void Init(std::function<void(bool applied)> done = {});

    // Reads the service's active values into the fields in one go (see the class note).
    void ReadValues();

protected:
    void OnDestroy() override;

private:
    void OnUpdate(const std::string& error, const std::vector<std::string>& keys);

    // Callbacks of the service check this before touching the manager.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
