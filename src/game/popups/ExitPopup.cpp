/*
 * Binds Quit to the installed platform callback and sends Cancel and the back key through
 * PlayExit.
 */
#include "game/popups/ExitPopup.h"

#include "engine/Log.h"
#include "services/PlatformServices.h"

void ExitPopup::Start() {
    QePopup::Start();
    BindClick(btnQuit, [this] { OnClickQuit(); });
    BindClick(btnCancel, [this] { PlayExit(); });
}

void ExitPopup::OnClickQuit() {
    const auto& quit = PlatformServices::Installed().quit;
    // Calling an empty function object would fail, so a missing quit path is logged and the popup
    // stays open, with Cancel still usable.
    if (!quit) {
        engine::LogWarning("ExitPopup: no quit path installed; the game keeps running");
        return;
    }
    engine::LogInfo("ExitPopup: the player quits");
    quit();
}

void ExitPopup::OnBackButtonPressed() { PlayExit(); }

void ExitPopup::Apply(ExitPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("btnQuit", popup.btnQuit);
    reader.Get("btnCancel", popup.btnCancel);
}
