#pragma once

#include <functional>
#include <string_view>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "shell/QePopup.h"

// Base of the classic game's popups: a QePopup with its animation player `anim` on the
// popup's root. PlayExit plays an exit clip whose "Close" event ends in Close; without
// the clip the popup closes at once. Main thread only.
class ClassicPopup : public QePopup, public engine::IAnimationEventReceiver {
public:
    static constexpr std::string_view kExitState = "Popup - Exit - close";

    engine::Animator* anim = nullptr;

    // Plays `state` (an exit clip ending in "Close"); a second call while it plays does
    // nothing, so a flurry of presses does not restart it.
    void PlayExit(std::string_view state = kExitState);
    // "Close" from the exit clip runs Close.
    bool OnAnimationEvent(std::string_view function, std::string_view param) override;

protected:
    // Runs `action` on every click of `button` (nothing when the template has no button).
    static void BindClick(engine::Button* button, std::function<void()> action);
};
