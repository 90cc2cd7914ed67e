#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "game/popups/ClassicPopup.h"

// The message after the last classic level (template POPUP_ALL_STAGE_CLEAR). Close and
// the back key close it at once; Share hands the share text to the system and stays.
class AllClearPopup : public ClassicPopup {
public:
    static constexpr std::string_view kClassName = "AllClearPopup";

    engine::Button* btnClose = nullptr;
    engine::Button* btnShare = nullptr;

    void OnClickClose();
    void OnClickShare();
    void OnBackButtonPressed() override;

    static void Apply(AllClearPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;
};
