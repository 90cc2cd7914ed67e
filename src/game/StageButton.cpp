/*
 * Turns a level number and the highest cleared level into a cell's look and its response to a
 * press. The map's bind step calls Build, which classifies the level with TypeOf and calls Redraw
 * only when the type differs from the one this view last drew. The number and the gift marker are
 * handled outside that check, because a reused view can change level and keep its type. A press
 * runs OnClick, which passes the map's TakePress gate before raising OnStageClicked.
 */
#include "game/StageButton.h"

#include <string>

#include "board/SpritePool.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "game/StageScroll.h"

namespace {

constexpr std::int32_t kHardLockEvery = 13;
constexpr std::int32_t kGiftEvery = 100;

}  // namespace

// The order of the tests matters. With 12 levels cleared, 12 is Clear, 13 is Current although it
// is a multiple of 13, 14 is Lock and 26 is LockHard.
StageButton::StageType StageButton::TypeOf(std::int32_t level, std::int32_t lastClear) {
    if (level <= lastClear) return StageType::Clear;
    if (level == lastClear + 1) return StageType::Current;
    return level % kHardLockEvery == 0 ? StageType::LockHard : StageType::Lock;
}

void StageButton::Awake() {
    if (button != nullptr) button->onClick.Add([this] { OnClick(); });
}

void StageButton::Build(std::int32_t newLevel, std::int32_t lastClear) {
    if (newLevel <= 0) return;
    level = newLevel;
    const StageType type = TypeOf(level, lastClear);
    // Locked cells keep their old text, since Redraw hides the label for them.
    if ((type == StageType::Clear || type == StageType::Current) && txtLevel != nullptr) {
        txtLevel->SetText(std::to_string(level));
    }
    if (type != lastStageType) {
        Redraw(type);
        lastStageType = type;
    }
    if (gift != nullptr) {
        const bool locked = type == StageType::Lock || type == StageType::LockHard;
        // With 98 levels cleared, level 100 is locked and shows the gift; with 99 cleared it is
        // current and does not.
        gift->SetActive(locked && level % kGiftEvery == 0);
    }
}

void StageButton::Redraw(StageType type) {
    SpritePool* pool = SpritePool::Instance();
    const bool open = type == StageType::Clear || type == StageType::Current;
    if (button != nullptr) {
        button->interactable = open;
        if (auto* image = button->node()->GetComponent<engine::Image>(); image != nullptr && pool != nullptr) {
            switch (type) {
                case StageType::Clear: image->sprite = pool->stageClear; break;
                case StageType::Current: image->sprite = pool->stageCurrent; break;
                case StageType::Lock: image->sprite = pool->stageLock; break;
                case StageType::LockHard: image->sprite = pool->stageLockHard; break;
                case StageType::None: break;
            }
        }
    }
    if (txtLevel != nullptr) {
        txtLevel->node()->SetActive(open);
        txtLevel->color = type == StageType::Current ? engine::Color::Rgba8(146, 76, 0, 255)
                                                     : engine::Color::Rgba8(255, 255, 255, 255);
    }
    if (anim != nullptr) anim->SetActive(type == StageType::Current);
}

bool StageButton::IsPressable() const { return button != nullptr && button->IsInteractable(); }

void StageButton::OnClick() {
    // Two presses on one map in one frame (two fingers, a flurry) start one level.
    if (auto* map = node()->GetComponentInParent<StageScroll>(); map != nullptr && !map->TakePress()) return;
    OnStageClicked.Invoke(level);
}

void StageButton::Apply(StageButton& stageButton, const engine::PropertyReader& reader) {
    reader.Get("button", stageButton.button);
    reader.Get("txtLevel", stageButton.txtLevel);
    reader.Get("anim", stageButton.anim);
    reader.Get("gift", stageButton.gift);
}
