/*
 * Moves the door between closed and open and shows the player's progress on it. DoorOpen and
 * DoorClose check isDoorOpened first, so a repeated call does nothing; otherwise they switch the
 * screen mode held in GameData and play the matching clip. The bar and LED are set again from
 * stored progress whenever the door is enabled.
 */
#include "game/Door.h"

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "game/StageScroll.h"
#include "player/Define.h"
#include "player/GameData.h"

namespace {

// The door button stays unpressable this long after opening, so a flurry opens once.
constexpr float kDoorButtonRest = 1.0F;

}  // namespace

void Door::Awake() {
    Instance = this;
    if (btnDoorOpen != nullptr) btnDoorOpen->onClick.Add([this] { DoorOpen(); });
}

void Door::OnEnable() { RefreshLevelBar(); }

void Door::OnDestroy() {
    // A newer door may have taken Instance in its own Awake; that one is left in place.
    if (Instance == this) Instance = nullptr;
}

std::int32_t Door::ProgressIndex(std::int32_t last) {
    const float x = (static_cast<float>(last) / static_cast<float>(Define::STAGE_MAX)) * 100.0F;
    return static_cast<std::int32_t>(x);
}

// Index 0 gives 0.035 and index 100 gives 0.97.
float Door::BarFill(std::int32_t index) { return static_cast<float>(index) * 0.00935F + 0.035F; }

void Door::RefreshLevelBar() {
    const std::int32_t index = ProgressIndex(StageScroll::StoredLastClear(world().prefs));
    if (imgLevelBar != nullptr) imgLevelBar->fillAmount = BarFill(index);
    if (levelLedParent == nullptr || levelLed == nullptr) return;
    // With no slot for the index the LED stays where it was; the bar has already been filled.
    if (index < 0 || static_cast<std::size_t>(index) >= levelLedParent->childCount()) return;
    levelLed->SetParent(levelLedParent->child(static_cast<std::size_t>(index)));
    levelLed->SetLocalPosition({0.0F, 0.0F, 0.0F});
    levelLed->SetLocalRotationZ(0.0F);
}

engine::Animator* Door::TransitionPlayer() {
    // The screen's player lives outside the door's template: the first one above the door.
    for (engine::Node* at = node()->parent(); animCanvas == nullptr && at != nullptr; at = at->parent()) {
        // Kept in animCanvas, so later calls skip the climb once a player is found.
        animCanvas = at->GetComponent<engine::Animator>();
    }
    return animCanvas;
}

void Door::DoorOpen() {
    // Already open (the map is showing): a second open would replay the transition.
    if (isDoorOpened) return;
    isDoorOpened = true;
    GameData::Instance()->currentGameMode = GameData::Screen::LevelMap;
    if (engine::Animator* player = TransitionPlayer()) player->Play("Door Open");
    if (btnDoorOpen != nullptr) {
        btnDoorOpen->interactable = false;
        CallLater(kDoorButtonRest, [this] {
            if (btnDoorOpen != nullptr) btnDoorOpen->interactable = true;
        });
    }
}

// The button is not touched here: after a quick close it stays unpressable until DoorOpen's
// delayed call runs.
void Door::DoorClose() {
    if (!isDoorOpened) return;
    GameData::Instance()->currentGameMode = GameData::Screen::Door;
    if (engine::Animator* player = TransitionPlayer()) player->Play("Door Close");
    isDoorOpened = false;
}

void Door::Apply(Door& door, const engine::PropertyReader& reader) {
    reader.Get("animCanvas", door.animCanvas);
    reader.Get("btnDoorOpen", door.btnDoorOpen);
    reader.Get("imgLevelBar", door.imgLevelBar);
    reader.Get("levelLedParent", door.levelLedParent);
    reader.Get("levelLed", door.levelLed);
}
