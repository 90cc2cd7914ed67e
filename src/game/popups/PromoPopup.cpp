/*
 * Passes banner addresses on to QeNative and leaves through the exit clip; opening a link does not
 * close the popup.
 */
#include "game/popups/PromoPopup.h"

#include "engine/Log.h"
#include "services/QeNative.h"

void PromoPopup::Start() {
    QePopup::Start();
    BindClick(btnClose, [this] { PlayExit(); });
}

void PromoPopup::OpenLink(std::string_view url) {
    // An empty address stops here with a warning and never reaches OpenUrl.
    if (url.empty()) {
        engine::LogWarning("PromoPopup: an entry without an address; nothing opened");
        return;
    }
    (void)QeNative::Instance()->OpenUrl(url);
}

void PromoPopup::OnBackButtonPressed() { PlayExit(); }

void PromoPopup::Apply(PromoPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("btnClose", popup.btnClose);
}
