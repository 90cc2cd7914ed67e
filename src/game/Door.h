#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"

namespace engine {
class Animator;
class Button;
class Image;
class Node;
}  // namespace engine

// The door screen: the closed door with its progress bar and LED, and the door button
// that opens it onto the level map. One door is on the screen; it is `Instance` while
// it lives.
class Door : public engine::Component {
public:
    static inline Door* Instance = nullptr;

    engine::Animator* animCanvas = nullptr;  // the screen's transition player (found above when unset)
    engine::Button* btnDoorOpen = nullptr;
    bool isDoorOpened = false;
    engine::Image* imgLevelBar = nullptr;    // filled image, fill amount 0..1
    engine::Node* levelLedParent = nullptr;  // slot i marks progress index i
    engine::Node* levelLed = nullptr;

    void DoorOpen();
    void DoorClose();
    // Fills the bar and places the LED from the stored "last_stage".
    void RefreshLevelBar();

    // Progress index of `last` levels cleared: (last / STAGE_MAX) * 100 in single
    // precision, truncated toward zero.
    [[nodiscard]] static std::int32_t ProgressIndex(std::int32_t last);
    [[nodiscard]] static float BarFill(std::int32_t index);

    static void Apply(Door& door, const engine::PropertyReader& reader);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    // animCanvas, or when the template left it unset, the first Animator above the door.
    engine::Animator* TransitionPlayer();
};
