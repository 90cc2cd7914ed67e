/*
 * Gives popups one way out: PlayExit starts a clip, and the clip's event comes back through
 * OnAnimationEvent to Close.
 */
#include "game/popups/ClassicPopup.h"

#include "engine/Log.h"

void ClassicPopup::PlayExit(std::string_view state) {
    if (isClosed) return;
    if (anim == nullptr || !anim->HasState(state)) {
        Close();
        return;
    }
    if (anim->IsPlaying() && anim->currentState() == state) return;
    anim->Play(state);
}

bool ClassicPopup::OnAnimationEvent(std::string_view function, std::string_view /*param*/) {
    // True means Close was called, not that the popup closed: ShopPopup's override may refuse.
    if (function != "Close") return false;
    Close();
    return true;
}

void ClassicPopup::BindClick(engine::Button* button, std::function<void()> action) {
    if (button == nullptr) return;
    button->onClick.Add(std::move(action));
}
