#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"

namespace platform {
class HouseAds;
}

// Draws the desktop's house ads over every scene: the banner strip at the bottom of the
// window, the full-window interstitial card with its close countdown, and the rewarded
// card with its progress. It runs the house-ads clock every frame (real time) and hands
// the player's taps back to the model. Made from the template "Templates/HOUSE_ADS".
class HouseAdsView : public engine::Component {
public:
    // Makes the layer for `model` (not owned; it must outlive the layer). `onOpenMode`
    // gets the game mode an ad's button points at ("tournament", "classic"). Returns
    // nullptr (logged) when the template is missing.
    static HouseAdsView* Create(platform::HouseAds& model, std::function<void(const std::string&)> onOpenMode);

protected:
    void Start() override;
    void Update(float dt) override;

private:
    void Bind(const char* path, std::function<void()> onClick);
    void Refresh();

    platform::HouseAds* model_ = nullptr;
    std::function<void(const std::string&)> onOpenMode_;
};
