#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/Event.h"

namespace engine {
class Button;
class Image;
class Label;
class Node;
}  // namespace engine

// One cell of the level map: a level's button, drawn as cleared, current, locked or
// hard-locked, with the gift marker on locked hundreds. Cell views are reused by the
// grid, so the type last drawn belongs to the view and a view keeping its type is not
// redrawn.
class StageButton : public engine::Component {
public:
    enum class StageType : std::int32_t { None = 0, Clear = 1, Current = 2, Lock = 3, LockHard = 4 };

    // Raised with the level when a pressable level button is pressed.
    static inline engine::Event<std::int32_t> OnStageClicked;

    engine::Button* button = nullptr;  // its Image shows the type's picture
    engine::Label* txtLevel = nullptr;
    engine::Node* anim = nullptr;  // highlight, shown on the current level only
    engine::Node* gift = nullptr;
    std::int32_t level = 0;
    StageType lastStageType = StageType::None;

    // Shows `level` as seen with `lastClear` levels cleared (levels <= 0 are ignored).
    void Build(std::int32_t level, std::int32_t lastClear);
    void OnClick();

    // The type of `level` with `lastClear` cleared.
    [[nodiscard]] static StageType TypeOf(std::int32_t level, std::int32_t lastClear);
    [[nodiscard]] bool IsPressable() const;

    static void Apply(StageButton& stageButton, const engine::PropertyReader& reader);

protected:
    void Awake() override;

private:
    void Redraw(StageType type);
};
