/*
 * Turns the animation event "PlaySound" into an immediate effect on the SFXManager.
 */
#include "player/SFXAnimatorPlayer.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "player/SFXManager.h"

void SFXAnimatorPlayer::PlaySound(std::string_view filename) {
    SFXManager::Instance()->PlayEffect(filename, 0.0F);
}

bool SFXAnimatorPlayer::OnAnimationEvent(std::string_view function, std::string_view param) {
    if (function != "PlaySound") return false;
    // Still answers true, since the event is this receiver's own even when there is nothing to
    // play.
    if (param.empty()) {
        engine::LogWarning("SFXAnimatorPlayer on '{}': PlaySound without a sound name", node()->Path());
        return true;
    }
    PlaySound(param);
    return true;
}
