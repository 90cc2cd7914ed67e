#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "game/popups/ClassicPopup.h"

// The promotion popup (template POPUP_MORE_GAMES): one PromoPopupBanner per entry of the
// game's own modes and level packs, each opening its address. Close and the back key play
// the exit.
class PromoPopup : public ClassicPopup {
public:
    static constexpr std::string_view kClassName = "PromoPopup";

    engine::Button* btnClose = nullptr;

    // Opens `url` in the platform's browser or store; refused addresses are logged there.
    void OpenLink(std::string_view url);
    void OnBackButtonPressed() override;

    static void Apply(PromoPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;
};
