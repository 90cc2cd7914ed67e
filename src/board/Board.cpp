/*
 * Builds, rebuilds and tears down the playing field and turns pointer events into calls of the
 * headless input handlers. The first OnEnable loads the stage, makes the cells and schedules
 * DelayedBuild, which places the stars, colours and holes and starts the intro; RebuildForHint
 * goes through the same steps without wait or intro. The lists cells and flats share one index,
 * column + row * boardSize, and keep null entries so that positions never shift. pairList is
 * filled only by DelayedBuild, so no link can be started before it has run.
 */
#include "board/Board.h"

#include <algorithm>
#include <string>

#include "board/BoardPictures.h"
#include "board/HexGrid.h"
#include "engine/PicturePreparer.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "player/GameData.h"
#include "shell/PrefabPool.h"

namespace {

// How long after construction the stars, colours and holes are placed (real time).
constexpr float kDelayedBuildSeconds = 0.01F;
// Intro: cells fly out from the centre and fade in while the board turns into place.
constexpr float kIntroMoveSeconds = 1.35F;
constexpr float kIntroFadeSeconds = 0.3F;
constexpr float kIntroTurnSeconds = 1.2F;

}  // namespace

void Board::OnEnable() {
    // Construction runs once, when the new board first becomes active.
    if (built_) {
        return;
    }
    // Set before the stage is loaded, so a refused stage is not tried again when the board is next
    // enabled.
    built_ = true;
    Clean();
    GameData::Instance()->flowCount = 0;
    node()->SetAnchoredPosition({0.0F, 0.0F});
    if (!LoadStage()) {
        return;
    }
    MakeCells();
    PreparePictures();
    // The handle is kept for Clean to cancel: otherwise a rebuild within the delay would have this
    // step run again over its new cells, intro included.
    delayedBuild_ = CallLater(kDelayedBuildSeconds, engine::Clock::Real, [this] { DelayedBuild(true); });
}

bool Board::LoadStage() {
    const GameData* data = GameData::Instance();
    if (!data->currentStageData) {
        inert_ = true;
        engine::LogError("Board: no stage in GameData.currentStageData; set it before creating the board");
        return false;
    }
    // The check answers with a description of the problem; an empty text means that the stage
    // fits.
    const std::string problem = CheckStageFitsBoard(*data->currentStageData);
    if (!problem.empty()) {
        inert_ = true;
        engine::LogError("Board: stage refused, {}; the board stays empty", problem);
        return false;
    }
    if (cellParent == nullptr || flatParent == nullptr) {
        inert_ = true;
        engine::LogError(
            "Board: the board template gives no cellParent or flatParent; the board stays empty");
        return false;
    }
    // The board keeps its own copy, so a hint's rebuild gets the same level even if GameData has
    // moved on to another stage.
    stage_ = *data->currentStageData;
    inert_ = false;
    boardSize = stage_.boardSize;
    return true;
}

void Board::MakeCells() {
    const PrefabPool* pool = PrefabPool::Instance();
    const std::int32_t n = boardSize;
    const float scale = HexGrid::CellScale(n);
    const engine::Vec3 scale3{scale, scale, 1.0F};
    cells.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    flats.reserve(cells.capacity());
    // The finger circle is drawn for a cell at scale 1: it shrinks with the cells, so on a
    // large board it covers about one cell and leaves the star it reaches in sight.
    if (fingerCircle != nullptr) fingerCircle->node()->SetLocalScale(scale3);
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) {
            // Cells are numbered row by row: with n = 5, row 2 and column 3 give k = 3 + 2 * 5 =
            // 13.
            const std::int32_t k = c + r * n;
            const HexGrid::Point p = HexGrid::CellPosition(k, n);
            const engine::Vec3 position{p.x, p.y, 0.0F};

            Cell* cell = nullptr;
            if (engine::Node* cellNode = PrefabPool::Create(pool->GAME_CELL, cellParent)) {
                cellNode->SetName("Cell " + std::to_string(k));
                cellNode->SetLocalPosition(position);
                cellNode->SetLocalScale(scale3);
                cell = cellNode->GetComponent<Cell>();
                if (cell == nullptr) {
                    engine::LogError("Board: template {} has no Cell component", pool->GAME_CELL);
                    cell = cellNode->AddComponent<Cell>();
                }
                cell->index = k;
                // True for columns 0, 2, 4 and so on, which are the odd ones when columns are
                // counted from one.
                cell->isOdd = c % 2 == 0;
                // The touch handlers ignore a cell whose owner is not this board.
                cell->owner = this;
            }
            // Pushed even when null: a skipped entry would shift every later cell away from its
            // index k.
            cells.push_back(cell);

            engine::Node* flat = PrefabPool::Create(pool->GAME_CELL_FLAT, flatParent);
            if (flat != nullptr) {
                flat->SetName("Flat Cell " + std::to_string(k));
                flat->SetLocalPosition(position);
                flat->SetLocalScale(scale3);
            }
            flats.push_back(flat);
        }
    }
}

void Board::DelayedBuild(bool withIntro) {
    const auto cellCount = static_cast<std::int32_t>(cells.size());
    auto cellAt = [&](std::int32_t k) -> Cell* { return k >= 0 && k < cellCount ? cells[k] : nullptr; };
    for (std::size_t i = 0; i < stage_.lines.size(); ++i) {
        const auto& line = stage_.lines[i].line;
        if (line.empty()) {
            continue;
        }
        // Pair numbers start at 1 because 0 means no pair: lines[0] becomes pair 1, and its link
        // is pairList[0].
        const auto p = static_cast<std::int32_t>(i + 1);
        if (Cell* first = cellAt(line.front())) {
            first->BuildCell(p, true);
        }
        if (Cell* last = cellAt(line.back())) {
            last->BuildCell(p, true);
        }
    }
    // The line ends must be built before this pass, which takes the cells that are still without a
    // pair and are not stars.
    for (Cell* cell : cells) {
        if (cell != nullptr && cell->Pair() == 0 && !cell->IsStar()) {
            cell->BuildCell(0, false);
        }
    }
    // A hole needs both layers changed: the cell is marked hidden and the flat cell under it is
    // switched off.
    for (std::int32_t h : stage_.hiddenSpots) {
        if (Cell* cell = cellAt(h)) {
            cell->SetHidden();
        }
        if (h >= 0 && h < static_cast<std::int32_t>(flats.size()) && flats[h] != nullptr) {
            flats[h]->SetActive(false);
        }
    }
    // One empty link per line. UseHint compares this size with the number of lines to tell whether
    // the delayed step has run.
    pairList.assign(stage_.lines.size(), {});
    if (withIntro) {
        PlayIntro();
    }
}

void Board::PreparePictures() const {
    if (engine::PicturePreparer* pictures = world().pictures) BoardPictures::Plan(*this).PrepareAll(*pictures);
}

void Board::PlayIntro() {
    engine::TweenManager& tweens = world().tweens();
    for (Cell* cell : cells) {
        if (cell == nullptr) {
            continue;
        }
        engine::Node& n = *cell->node();
        // Read before the cell is put in the centre, since the layout position is the target of
        // the move.
        const engine::Vec3 home = n.localPosition();
        n.SetLocalPosition({0.0F, 0.0F, 0.0F});
        tweens.MoveTo(n, home, kIntroMoveSeconds).SetEase(engine::Ease::OutExpo);
        if (cell->canvasGroup != nullptr) {
            cell->canvasGroup->alpha = 0.0F;
            tweens.FadeTo(*cell->canvasGroup, 1.0F, kIntroFadeSeconds);
        }
    }
    Turn(-180.0F, 0.0F, kIntroTurnSeconds);
    // The cells' tweens have no handles here, so Moving goes by this time instead: max(1.35, 0.3)
    // = 1.35 s from now. The turn is tracked separately through turn_.
    settlesAt_ = world().realTime() + static_cast<double>(std::max(kIntroMoveSeconds, kIntroFadeSeconds));
}

bool Board::Moving() const {
    return turn_.IsActive() || isFinishAnimPlaying || world().realTime() < settlesAt_;
}

void Board::Clean() {
    delayedBuild_.Cancel();
    for (Cell* cell : cells) {
        if (cell != nullptr) {
            // Cut before the destruction, which may take effect only at the end of the frame, when
            // the lists can already hold a rebuilt board's cells.
            cell->owner = nullptr;
            cell->node()->Destroy();
        }
    }
    cells.clear();
    CleanFlat();
    pairList.clear();
    // It points into pairList, whose entries are gone after the clear.
    activePairList = nullptr;
    activePair = 0;
}

void Board::CleanFlat() {
    for (engine::Node* flat : flats) {
        if (flat != nullptr) {
            flat->Destroy();
        }
    }
    flats.clear();
}

void Board::Destroy() {
    if (isDestroyed) {
        return;
    }
    isDestroyed = true;
    CleanFlat();
    node()->Destroy();
}

void Board::RebuildForHint() {
    // As the first build, but the board stays where the screen has put it.
    Clean();
    GameData::Instance()->flowCount = 0;
    if (inert_) {
        return;
    }
    boardSize = stage_.boardSize;
    MakeCells();
    // Called directly, without the delay, because UseHint links a line right after the rebuild and
    // needs the stars' pairs and the link lists in place.
    DelayedBuild(false);
    // The intro turn may still be running; the rebuilt board stands straight and at its
    // full size at once.
    world().tweens().KillTweens(node());
    node()->SetLocalRotationZ(0.0F);
    node()->SetLocalScale({1.0F, 1.0F, 1.0F});
}

void Board::ForgetCell(const Cell& cell) {
    // A negative index turns into a huge unsigned value, so the one upper bound test covers it.
    // Comparing the pointer as well protects a new cell that has taken over the same index after a
    // rebuild.
    const auto k = static_cast<std::size_t>(cell.index);
    if (k < cells.size() && cells[k] == &cell) {
        cells[k] = nullptr;
    }
    // This can leave the active link empty, which OnSwipe tests for before it reads the tip.
    for (auto& link : pairList) {
        std::erase(link, &cell);
    }
}

void Board::OnDestroy() {
    // The cells go first (children before parents); make sure none calls back later.
    for (Cell* cell : cells) {
        if (cell != nullptr) {
            cell->owner = nullptr;
        }
    }
}

bool Board::IsNeighbour(std::int32_t tip, std::int32_t next) const {
    return HexGrid::IsNeighbour(tip, next, boardSize);
}

Cell* Board::CellAt(const engine::Node* hit) const {
    if (hit == nullptr) {
        return nullptr;
    }
    Cell* cell = hit->GetComponent<Cell>();
    if (cell == nullptr) {
        return nullptr;
    }
    const auto k = static_cast<std::size_t>(cell->index);
    // The index alone proves nothing, as another board's cell can have the same one; the entry
    // must be this very cell.
    return k < cells.size() && cells[k] == cell ? cell : nullptr;
}

engine::Vec2 Board::LayoutPosition(std::int32_t index) const {
    const HexGrid::Point p = HexGrid::CellPosition(index, boardSize);
    return {p.x, p.y};
}

engine::Vec2 Board::ToBoardLocal(const engine::PointerEventData& e) const {
    // Undoes the board's own rotation and scale, so the position is right even while the board
    // turns.
    return node()->InverseTransformPoint(e.canvasPosition);
}

void Board::OnPointerDown(engine::PointerEventData& e) {
    OnTouchStart(CellAt(e.pointerCurrentRaycast), ToBoardLocal(e));
}

void Board::OnDrag(engine::PointerEventData& e) { OnSwipe(CellAt(e.pointerCurrentRaycast), ToBoardLocal(e)); }

// The links are counted and the level judged here, not on release, which only hides the finger
// circle.
void Board::OnEndDrag(engine::PointerEventData& /*e*/) { OnSwipeEnd(); }

void Board::OnPointerUp(engine::PointerEventData& /*e*/) { OnTouchEnd(); }

void Board::Apply(Board& board, const engine::PropertyReader& reader) {
    // LoadStage refuses to build while either of these two parents is null; fingerCircle may stay
    // null, as its uses are guarded.
    reader.Get("flatParent", board.flatParent);
    reader.Get("cellParent", board.cellParent);
    reader.Get("fingerCircle", board.fingerCircle);
    reader.Get("gravityDelay", board.gravityDelay);
}
