#pragma once

#include <cstdint>
#include <vector>

#include "board/Cell.h"
#include "board/Stage.h"
#include "engine/ComponentRegistry.h"
#include "engine/DelayedCall.h"
#include "engine/Event.h"
#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/PointerEvents.h"
#include "engine/Routine.h"
#include "engine/Tween.h"

// The playing field of one level, on the root of the GAME_BOARD template. It takes its
// level from GameData::currentStageData when it first becomes active, makes one cell
// and one flat cell per grid position, and places stars, colours and holes 0.01 s later
// (real time). The four input handlers take the cell under the pointer (or none) and the
// pointer position in the board's local coordinates, so they run headless; the pointer
// handler interfaces feed them from the engine's input. A stage that does not fit its
// board is refused with a log line: the board then builds nothing and stays inert.
// The board owns its cells, flat cells and link lists and is destroyed as a whole.
class Board : public engine::Component,
              public engine::IPointerDownHandler,
              public engine::IDragHandler,
              public engine::IEndDragHandler,
              public engine::IPointerUpHandler {
public:
    // Class-wide board events, in this order of declaration.
    static inline engine::VoidEventHandler OnTournamentRoundCleared;
    static inline engine::VoidEventHandler OnLineLinked;
    static inline engine::VoidEventHandler OnGameFailed;
    static inline engine::VoidEventHandler OnGameFinished;
    static inline engine::VoidEventHandler OnLinkCountChanged;
    static inline engine::VoidEventHandler OnHintUsed;

    engine::Node* flatParent = nullptr;            // parent of all flat cells
    engine::Node* cellParent = nullptr;            // parent of all cells
    engine::Image* fingerCircle = nullptr;         // follows the finger while a link is drawn
    float gravityDelay = 0.1F;                     // end of a completed link to its collapse, s
    std::vector<Cell*> cells;                      // entry k: cell k (null once destroyed)
    std::vector<engine::Node*> flats;              // entry k: the flat cell under cell k
    std::vector<std::vector<Cell*>> pairList;      // entry p - 1: the link of pair p
    std::vector<Cell*>* activePairList = nullptr;  // the link being drawn, or none
    std::int32_t activePair = 0;                   // the pair being drawn; 0 for none
    std::int32_t boardSize = 0;
    bool isFinishAnimPlaying = false;
    bool isDestroyed = false;

    // --- input (headless form): `cell` may be null; `position` is board-local ---
    // A press: starts, restarts or resumes the link of the pressed cell's pair.
    void OnTouchStart(Cell* cell, engine::Vec2 position);
    // A move while dragging: extends or shortens the active link.
    void OnSwipe(Cell* cell, engine::Vec2 position);
    // The drag ended: recounts the links, collapses a completed one, raises the events
    // and runs the clear or fail test. Also run by the hint.
    void OnSwipeEnd();
    // The pointer was released: hides the finger circle.
    void OnTouchEnd();

    // --- engine pointer dispatch ---
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;

    // Links one line that is not yet linked along its solution path, at the cost of one
    // hint; rebuilds the board first when other links block a solution line. Returns
    // false, changing and spending nothing, when no hint is left, there is no stage, or
    // every line is already linked along its path.
    [[nodiscard]] bool UseHint();

    // Destroys every cell and flat cell and empties the lists; no active link.
    void Clean();
    // Destroys every flat cell (the controller calls it when the player leaves).
    void CleanFlat();
    // Destroys the board once (later calls do nothing).
    void Destroy();
    // Makes the board a freshly built board of the same level at once: no links, every
    // pair list empty, flowCount 0, rotation 0, no intro animation.
    void RebuildForHint();

    // True while the board moves by itself: its intro (cells flying in, the turn), the
    // finish's turn, or the cells of a completed link collapsing.
    [[nodiscard]] bool Moving() const;
    // True when the board refused its stage or had none (it stays empty).
    [[nodiscard]] bool IsInert() const { return inert_; }
    // The stage the board was built from (empty when inert).
    [[nodiscard]] const Stage& stage() const { return stage_; }
    // True when cells a and b (indices) may follow each other in a link.
    [[nodiscard]] bool IsNeighbour(std::int32_t tip, std::int32_t next) const;
    // The cell whose root image is `hit`, when it is one of this board's cells.
    [[nodiscard]] Cell* CellAt(const engine::Node* hit) const;
    // A cell node's position in the layout (what the intro returns it to).
    [[nodiscard]] engine::Vec2 LayoutPosition(std::int32_t index) const;

    // Called by a cell that goes away, so no list keeps a stale entry.
    void ForgetCell(const Cell& cell);

    static void Apply(Board& board, const engine::PropertyReader& reader);

protected:
    void OnEnable() override;
    void OnDestroy() override;

private:
    // Construction steps, shared by the first build and the hint's rebuild.
    [[nodiscard]] bool LoadStage();
    void MakeCells();
    void DelayedBuild(bool withIntro);
    // Asks the world's picture preparer, if any, to get every picture the board will draw
    // in its intro ready at its drawn size (BoardPictures).
    void PreparePictures() const;
    void PlayIntro();

    // Turning (BoardTurn.cpp): turns the board from `from` to `to` degrees with
    // exponential ease-out, scaled down while it turns so that it stays inside its parent.
    void Turn(float from, float to, float seconds);
    // Scales the board so that, at its current rotation, what it draws fits inside an
    // area of its parent's size centred on it: full size when it fits, left as it is
    // when the parent has no size.
    void KeepInsideArea();
    // The rectangle around the board's frame and every image drawn by its cells and flat
    // cells, in the board's own coordinates.
    [[nodiscard]] engine::Rect DrawnBounds() const;

    // Linking helpers.
    // Removes entries from the tip down to `keep` entries; a removed non-star entry that
    // still carries `pair` goes back to no pair at once.
    void EmptyLink(std::vector<Cell*>& link, std::int32_t pair);
    void TrimAfter(std::vector<Cell*>& link, std::size_t keep, std::int32_t pair);
    void PlayLinkSound(std::size_t entries) const;
    [[nodiscard]] static bool IsComplete(const std::vector<Cell*>& link);
    void Collapse(std::vector<Cell*>& link);
    void Withdraw(const std::vector<Cell*>& link);
    [[nodiscard]] int IntactLines() const;
    void LinkLine(const Line& line);
    void MoveFingerCircle(engine::Vec2 position);
    [[nodiscard]] engine::Vec2 ToBoardLocal(const engine::PointerEventData& e) const;

    engine::Routine coPlayFinishAnim(float delay);

    Stage stage_;
    bool built_ = false;
    bool inert_ = false;
    engine::DelayedCall delayedBuild_;
    engine::TweenHandle turn_;  // the turn running, if any
    double settlesAt_ = 0.0;    // real time the intro's or a collapse's cells come to rest
};
