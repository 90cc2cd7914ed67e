#include "player/SFXAnimatorPlayer.h"

#include "player/SFXManager.h"

void SFXAnimatorPlayer::PlaySound(std::string_view filename) {
    SFXManager::Instance()->PlayEffect(filename, 0.0F);
}
