#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "game/popups/ClassicPopup.h"

// The review request (template POPUP_REVIEW). When it opens it stores the current review
// campaign (ConfigManager::REVIEW_POPUP_ID) under "reviewed_id", so it shows once per
// campaign. Review opens the store's review page; Later and the back key play the exit.
class ReviewPopup : public ClassicPopup {
public:
    static constexpr std::string_view kClassName = "ReviewPopup";

    engine::Button* btnReview = nullptr;
    engine::Button* btnClose = nullptr;

    void OnClickReview();
    void OnBackButtonPressed() override;

    static void Apply(ReviewPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;
};
