/*
 * Closes directly from both OK and the back key, without playing an exit clip.
 */
#include "game/popups/NetworkPopup.h"

void NetworkPopup::Start() {
    QePopup::Start();
    BindClick(btnOk, [this] { Close(); });
}

void NetworkPopup::OnBackButtonPressed() { Close(); }

void NetworkPopup::Apply(NetworkPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("btnOk", popup.btnOk);
}
