/*
 * Lists the levels in a recycling grid and finds a level's button for callers. Showing the map
 * reads the progress and schedules Fill, which puts 1..STAGE_MAX into Data; the grid then fills
 * its cells through bindItem from Data and lastClear. Hiding cancels the fill and empties the
 * list, so each showing starts from newly read progress. A level sits at index level - 1, which
 * RevealButton relies on.
 */
#include "game/StageScroll.h"

#include <algorithm>
#include <utility>

#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "game/StageButton.h"
#include "platform/PreferenceStore.h"
#include "player/Define.h"
#include "player/PrefKeys.h"

namespace {

// The map fills this long after it shows, once its transition has begun.
constexpr float kFillDelay = 0.5F;

// Every StageScroll alive, for the driver's lookup of a level button.
std::vector<StageScroll*>& Alive() {
    // Holds plain pointers without owning them: Awake adds each map and OnDestroy must remove it,
    // or Shown would read a destroyed one.
    static std::vector<StageScroll*> alive;
    return alive;
}

// Whether item `index` lies wholly inside the viewport (a tap on a half-hidden cell
// could land on the mask's edge).
bool FullyInSight(const engine::RecyclingView& grid, int index) {
    const int line = index / std::max(1, grid.columns);
    const float pitch = grid.vertical ? grid.cellSize.y + grid.spacing.y : grid.cellSize.x + grid.spacing.x;
    const float start = grid.padding + static_cast<float>(line) * pitch;
    const float end = start + (grid.vertical ? grid.cellSize.y : grid.cellSize.x);
    const float length = grid.vertical ? grid.node()->size().y : grid.node()->size().x;
    return grid.ViewOf(index) != nullptr && start >= grid.offset() && end <= grid.offset() + length;
}

}  // namespace

std::int32_t StageScroll::StoredLastClear(const platform::PreferenceStore* prefs) {
    if (prefs == nullptr) return PrefKeys::LastStageDefault;
    const std::int32_t stored = prefs->GetInt(PrefKeys::LastStage, PrefKeys::LastStageDefault);
    const std::int32_t clamped = std::clamp(stored, 0, Define::STAGE_MAX);
    if (clamped != stored) {
        // Nothing is written back here, so the same bad value returns at each showing; remembering
        // it avoids repeated warnings. Starting at 0 hides nothing, as 0 is in range.
        static std::int32_t lastLogged = 0;
        if (lastLogged != stored) {
            lastLogged = stored;
            engine::LogWarning("stored \"last_stage\" {} is outside 0..{}; the map uses {}", stored, Define::STAGE_MAX,
                               clamped);
        }
    }
    return clamped;
}

void StageScroll::Awake() {
    Alive().push_back(this);
    if (grid == nullptr) return;
    gridParams.ApplyTo(*grid);
    grid->bindItem = [this](int index, engine::Node& view) {
        auto* button = view.GetComponent<StageButton>();
        // The grid's count and Data can differ briefly, as when OnDisable clears Data before
        // setting the count to 0, so an index past the end is ignored.
        if (button == nullptr || index < 0 || static_cast<std::size_t>(index) >= Data.size()) return;
        button->Build(Data[static_cast<std::size_t>(index)], lastClear);
    };
}

void StageScroll::OnDestroy() { std::erase(Alive(), this); }

void StageScroll::OnEnable() {
    lastClear = StoredLastClear(world().prefs);
    std::vector<std::int32_t> levels(static_cast<std::size_t>(Define::STAGE_MAX));
    for (std::int32_t i = 0; i < Define::STAGE_MAX; ++i) levels[static_cast<std::size_t>(i)] = i + 1;
    // A fill still pending from an earlier showing is replaced, so each level is listed once.
    pendingFill_.Cancel();
    pendingFill_ = CallLater(kFillDelay, [this, levels = std::move(levels)]() mutable { Fill(std::move(levels)); });
}

void StageScroll::OnDisable() {
    // Delayed calls survive deactivation: a fill due after the map hid is dropped here.
    pendingFill_.Cancel();
    if (Data.empty()) return;
    Data.clear();
    if (grid != nullptr) grid->SetItemCount(0);
}

void StageScroll::Fill(std::vector<std::int32_t> levels) {
    // Appends, so it relies on OnDisable having emptied Data since the last fill.
    Data.insert(Data.end(), levels.begin(), levels.end());
    if (grid == nullptr) return;
    grid->SetItemCount(static_cast<int>(Data.size()));
    // Goes to the last cleared level: lastClear 37 gives index 36. With nothing cleared it stays
    // at index 0.
    grid->ScrollToItem(std::max(0, lastClear - 1));
}

void StageScroll::Refresh() {
    if (grid == nullptr) return;
    if (grid->itemCount() != static_cast<int>(Data.size())) grid->SetItemCount(static_cast<int>(Data.size()));
    grid->RefreshVisible();
}

bool StageScroll::TakePress() {
    const std::int64_t frame = world().frameCount();
    // The first press in a frame wins, and later ones are refused until the frame count changes.
    if (frame == lastPressFrame_) return false;
    lastPressFrame_ = frame;
    return true;
}

StageScroll* StageScroll::Shown(engine::World& /*world*/) {
    for (StageScroll* scroll : Alive()) {
        if (scroll->node() != nullptr && scroll->node()->activeInHierarchy()) return scroll;
    }
    return nullptr;
}

engine::Node* StageScroll::RevealButton(std::int32_t level, std::string* why) {
    auto fail = [why](std::string reason) -> engine::Node* {
        if (why != nullptr) *why = std::move(reason);
        return nullptr;
    };
    if (level < 1 || level > Define::STAGE_MAX) {
        return fail("level " + std::to_string(level) + " is outside 1.." + std::to_string(Define::STAGE_MAX));
    }
    if (grid == nullptr || static_cast<std::size_t>(level) > Data.size()) {
        return fail("the level map has not listed its levels yet");
    }
    const int index = level - 1;
    // Scrolling comes before the view lookup, because a recycling grid may hold no view for a cell
    // out of sight.
    if (!FullyInSight(*grid, index)) grid->ScrollToItem(index);
    engine::Node* view = grid->ViewOf(index);
    auto* button = view != nullptr ? view->GetComponent<StageButton>() : nullptr;
    if (button == nullptr || button->button == nullptr) return fail("level " + std::to_string(level) + " has no button");
    if (!button->IsPressable()) return fail("level " + std::to_string(level) + " is locked");
    return button->button->node();
}

void StageScroll::Apply(StageScroll& scroll, const engine::PropertyReader& reader) {
    reader.Get("grid", scroll.grid);
    // The grid settings come from the same reader, so their keys stand beside "grid" and not in a
    // nested block.
    scroll.gridParams.Read(reader);
}
