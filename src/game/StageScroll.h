#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/DelayedCall.h"
#include "game/MyGridParams.h"

namespace engine {
class Node;
class RecyclingView;
class World;
}  // namespace engine
namespace platform {
class PreferenceStore;
}

// The level map's controller: fills the recycling grid with one button per level each
// time the map panel shows (half a second after, scrolled to the last cleared level) and
// empties it when the panel hides, so a return from a level shows the new progress.
class StageScroll : public engine::Component {
public:
    engine::RecyclingView* grid = nullptr;
    MyGridParams gridParams;
    std::vector<std::int32_t> Data;  // item i holds level i + 1
    std::int32_t lastClear = 0;      // highest level cleared, within 0..STAGE_MAX

    // Grid refresh: the item count follows Data, then every view in sight is rebound.
    void Refresh();

    // True for the first level press of a frame; later presses in that frame are dropped.
    [[nodiscard]] bool TakePress();

    // The map on screen, or nullptr.
    [[nodiscard]] static StageScroll* Shown(engine::World& world);
    // Scrolls the grid so level `level` is in sight and gives its button's node, or
    // nullptr with the reason in *why (no map, out of range, not pressable).
    [[nodiscard]] engine::Node* RevealButton(std::int32_t level, std::string* why);

    // The stored "last_stage" within 0..STAGE_MAX; a value outside is logged (once per
    // value) and clamped. The stored value itself is left alone.
    [[nodiscard]] static std::int32_t StoredLastClear(const platform::PreferenceStore* prefs);

    static void Apply(StageScroll& scroll, const engine::PropertyReader& reader);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Fill(std::vector<std::int32_t> levels);

    engine::DelayedCall pendingFill_;
    std::int64_t lastPressFrame_ = -1;
};
