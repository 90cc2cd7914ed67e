#pragma once

#include <string_view>

#include "engine/Component.h"

// Lets animation clips make sounds: an animation event calls PlaySound with a name.
class SFXAnimatorPlayer : public engine::Component {
public:
    // Plays the effect "Sounds/SFX/<filename>" at once.
    void PlaySound(std::string_view filename);
};
