#include "player/ButtonClickSound.h"

#include "engine/Button.h"
#include "engine/Node.h"
#include "player/SFXManager.h"

void ButtonClickSound::OnPointerClick(engine::PointerEventData& /*e*/) {
    // Looked up per click, so a button removed later never leaves a stale pointer.
    const engine::Button* button = GetComponent<engine::Button>();
    if (button != nullptr && !button->enabled()) {
        return;
    }
    SFXManager::Instance()->PlayButtonEffect();
}
