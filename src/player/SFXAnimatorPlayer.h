#pragma once

#include <string_view>

#include "engine/Animator.h"
#include "engine/Component.h"

// Lets animation clips make sounds: the event "PlaySound" of a clip played by an
// Animator on the same node plays the effect its parameter names.
class SFXAnimatorPlayer : public engine::Component, public engine::IAnimationEventReceiver {
public:
    // Plays the effect "Sounds/SFX/<filename>" at once.
    void PlaySound(std::string_view filename);

    // Handles "PlaySound" (an empty name is logged and plays nothing); other events are
    // left to other receivers.
    bool OnAnimationEvent(std::string_view function, std::string_view param) override;
};
