/*
 * Wires two buttons in Start: closing skips the exit clip and calls Close directly, while sharing
 * leaves the popup open for another press.
 */
#include "game/popups/AllClearPopup.h"

#include "services/AdsManager.h"
#include "services/QeNative.h"

void AllClearPopup::Start() {
    QePopup::Start();
    BindClick(btnClose, [this] { OnClickClose(); });
    BindClick(btnShare, [this] { OnClickShare(); });
}

void AllClearPopup::OnClickClose() { Close(); }

void AllClearPopup::OnClickShare() {
    if (isClosed) return;
    // Set before the share call, so the flag already stands when the system takes over.
    AdsManager::Instance()->isPauseAdsProtected = true;
    QeNative::Instance()->ShareTextNative(QeNative::ShareMessage());
}

void AllClearPopup::OnBackButtonPressed() { Close(); }

void AllClearPopup::Apply(AllClearPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("btnClose", popup.btnClose);
    reader.Get("btnShare", popup.btnShare);
}
