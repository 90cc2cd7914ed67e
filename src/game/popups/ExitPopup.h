#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "game/popups/ClassicPopup.h"

// The quit confirmation (template POPUP_EXIT): Quit ends the program through the
// platform's quit path (PlatformServices::quit); Cancel and the back key play the exit
// and leave the game running.
class ExitPopup : public ClassicPopup {
public:
    static constexpr std::string_view kClassName = "ExitPopup";

    engine::Button* btnQuit = nullptr;
    engine::Button* btnCancel = nullptr;

    void OnClickQuit();
    void OnBackButtonPressed() override;

    static void Apply(ExitPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;
};
