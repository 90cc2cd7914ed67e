/*
 * Records the review campaign as soon as the popup starts, then offers the store page or the exit
 * clip. Because the mark is written in Start, closing without a review counts as shown too.
 */
#include "game/popups/ReviewPopup.h"

#include "engine/Log.h"
#include "platform/PreferenceStore.h"
#include "player/Define.h"
#include "player/PrefKeys.h"
#include "services/AdsManager.h"
#include "services/ConfigManager.h"
#include "services/QeNative.h"

void ReviewPopup::Start() {
    QePopup::Start();
    BindClick(btnReview, [this] { OnClickReview(); });
    BindClick(btnClose, [this] { PlayExit(); });
    // Without a store the popup still works, but nothing is written for this campaign.
    if (platform::PreferenceStore* prefs = world().prefs) {
        prefs->SetInt(PrefKeys::ReviewedId, ConfigManager::Instance()->REVIEW_POPUP_ID);
    } else {
        engine::LogWarning("ReviewPopup: no preference store; the review campaign is not remembered");
    }
}

void ReviewPopup::OnClickReview() {
    if (isClosed) return;
    // Coming back from the store page shows no interstitial.
    AdsManager::Instance()->isPauseAdsProtected = true;
    (void)QeNative::Instance()->OpenUrl(Define::ReviewUrl);
    // The result of OpenUrl is dropped, so the popup leaves whether or not the page opened.
    PlayExit();
}

void ReviewPopup::OnBackButtonPressed() { PlayExit(); }

void ReviewPopup::Apply(ReviewPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("btnReview", popup.btnReview);
    reader.Get("btnClose", popup.btnClose);
}
