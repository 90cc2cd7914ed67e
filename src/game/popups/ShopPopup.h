#pragma once

#include <cstdint>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/Event.h"
#include "game/popups/ClassicPopup.h"

// The hint popup (template POPUP_SHOP) with its free-hint offer: a rewarded video whose
// reward report adds one hint and raises OnHintBought(1). The popup stays open meanwhile.
// It does not close while the busy indicator shows.
class ShopPopup : public ClassicPopup {
public:
    static constexpr std::string_view kClassName = "ShopPopup";
    static constexpr std::string_view kCloseState = "Shop Close";
    static constexpr std::string_view kPlacement = "FreeHint";

    // Hints gained from the popup (raised after HintCount has grown).
    static engine::Event<std::int32_t> OnHintBought;

    engine::Button* btnRewardAds = nullptr;
    engine::Button* btnClose = nullptr;

    // Asks the ad policy for a rewarded video ("FreeHint"). Only its reward report grants
    // a hint, exactly one per video, also when the popup has gone meanwhile.
    void OnClickRewardAds();
    // Closes only while the busy indicator is not showing.
    void Close() override;
    void OnBackButtonPressed() override;
    bool OnAnimationEvent(std::string_view function, std::string_view param) override;

    static void Apply(ShopPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;

private:
    [[nodiscard]] static bool IndicatorShowing();
    void PlayClose();
};
