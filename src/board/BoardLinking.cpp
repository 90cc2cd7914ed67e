// The linking rules of Board: press, drag, swipe end with the clear and fail tests,
// the collapse of a completed link and the finish routine.
#include <algorithm>

#include "board/Board.h"
#include "board/SpritePool.h"
#include "engine/Node.h"
#include "engine/PhysicsBody.h"
#include "engine/World.h"
#include "player/GameData.h"
#include "player/SFXManager.h"

namespace {

// Withdrawal of an abandoned link: the tip fades first, each further cell one step later.
constexpr float kWithdrawStepSeconds = 0.05F;
// Collapse: each entry starts one step after the one before and slides along the path.
constexpr float kCollapseStepSeconds = 0.05F;
// Finish routine timings.
constexpr float kFinishExtraDelay = 0.05F;
constexpr float kFinishPause = 0.5F;
constexpr float kFinishStarMoveSeconds = 1.35F;
constexpr float kFinishStarFadeSeconds = 1.3F;
constexpr float kFinishTurnSeconds = 1.2F;
constexpr float kFinishTail = 1.4F;
constexpr float kFingerCircleAlpha = 0.5F;

}  // namespace

void Board::MoveFingerCircle(engine::Vec2 position) {
    if (fingerCircle != nullptr) {
        fingerCircle->node()->SetLocalPosition({position.x, position.y, 0.0F});
    }
}

void Board::PlayLinkSound(std::size_t entries) const {
    const auto index = static_cast<std::int32_t>(entries) + GameData::Instance()->flowCount - 1;
    SFXManager::Instance()->PlayLinkEffect(index);
}

void Board::TrimAfter(std::vector<Cell*>& link, std::size_t keep, std::int32_t pair) {
    while (link.size() > keep) {
        Cell* removed = link.back();
        link.pop_back();
        // An entry of an abandoned attempt may since have been taken by another pair's
        // link; that cell keeps the pair it carries now.
        if (removed != nullptr && !removed->IsStar() && removed->Pair() == pair) {
            removed->SetPair(0);
        }
    }
}

void Board::EmptyLink(std::vector<Cell*>& link, std::int32_t pair) { TrimAfter(link, 0, pair); }

bool Board::IsComplete(const std::vector<Cell*>& link) {
    return link.size() >= 2 && link.front()->IsStar() == link.back()->IsStar();
}

void Board::OnTouchStart(Cell* cell, engine::Vec2 position) {
    GameData* data = GameData::Instance();
    if (data->IsGameFinished) {
        return;
    }
    // A hidden cell is never under the pointer; headless callers get the same rule.
    if (cell == nullptr || !cell->isLive || cell->IsHidden() || cell->owner != this) {
        return;
    }
    const std::int32_t p = cell->Pair();
    if (p <= 0 || static_cast<std::size_t>(p) > pairList.size()) {
        return;
    }
    activePair = p;
    activePairList = &pairList[static_cast<std::size_t>(p - 1)];
    std::vector<Cell*>& link = *activePairList;
    if (cell->IsStar()) {
        EmptyLink(link, p);
        link.push_back(cell);
    } else {
        auto it = std::find(link.begin(), link.end(), cell);
        if (it != link.end()) {
            TrimAfter(link, static_cast<std::size_t>(it - link.begin()) + 1, p);
        } else {
            link.push_back(cell);
        }
    }
    if (fingerCircle != nullptr) {
        fingerCircle->color = SpritePool::Instance()->PairColor(p).WithAlpha(kFingerCircleAlpha);
        fingerCircle->node()->SetActive(true);
    }
    MoveFingerCircle(position);
}

void Board::OnSwipe(Cell* cell, engine::Vec2 position) {
    if (GameData::Instance()->IsGameFinished || activePair == 0 || activePairList == nullptr ||
        activePairList->empty()) {
        return;
    }
    MoveFingerCircle(position);
    if (cell == nullptr || !cell->isLive || cell->IsHidden() || cell->owner != this) {
        return;
    }
    std::vector<Cell*>& link = *activePairList;
    Cell* tip = link.back();
    // A link that has reached its second star can only be shortened.
    if (link.size() >= 2 && tip->IsStar() && cell->Pair() != activePair) {
        return;
    }
    auto it = std::find(link.begin(), link.end(), cell);
    if (it != link.end()) {
        if (cell == tip) {
            return;
        }
        TrimAfter(link, static_cast<std::size_t>(it - link.begin()) + 1, activePair);
        PlayLinkSound(link.size());
        return;
    }
    // Stars of other pairs can be neither crossed nor reached.
    if (cell->IsStar() && cell->Pair() != activePair) {
        return;
    }
    if (!IsNeighbour(tip->index, cell->index)) {
        return;
    }
    link.push_back(cell);
    PlayLinkSound(link.size());
    cell->SetPair(activePair);
}

void Board::OnTouchEnd() {
    if (fingerCircle != nullptr) {
        fingerCircle->node()->SetActive(false);
    }
}

void Board::Withdraw(const std::vector<Cell*>& link) {
    const std::size_t count = link.size();
    for (std::size_t k = 0; k < count; ++k) {
        Cell* cell = link[count - 1 - k];  // k = 0 is the tip
        if (cell != nullptr && !cell->IsStar()) {
            cell->SetPairAnimated(0, kWithdrawStepSeconds + kWithdrawStepSeconds * static_cast<float>(k));
        }
    }
}

void Board::OnSwipeEnd() {
    GameData* data = GameData::Instance();
    if (data->IsGameFinished || activePair <= 0) {
        return;
    }
    data->flowCount = 0;
    for (auto& link : pairList) {
        if (IsComplete(link)) {
            ++data->flowCount;
            if (&link == activePairList) {
                Collapse(link);
                OnLineLinked.Invoke();
            }
        } else if (&link == activePairList) {
            Withdraw(link);
        }
    }
    OnLinkCountChanged.Invoke();
    activePair = 0;
    activePairList = nullptr;

    if (data->flowCount == static_cast<std::int32_t>(stage_.lines.size())) {
        if (data->currentGameMode == GameData::Screen::ClassicGame) {
            OnGameFinished.Invoke();
        } else if (data->currentGameMode == GameData::Screen::TournamentGame) {
            OnTournamentRoundCleared.Invoke();
        }
        StartRoutine("coPlayFinishAnim", coPlayFinishAnim(gravityDelay + kFinishExtraDelay));
        return;
    }
    if (IntactLines() == 0) {
        OnGameFailed.Invoke();
    }
}

int Board::IntactLines() const {
    int intact = 0;
    const auto cellCount = static_cast<std::int32_t>(cells.size());
    for (const Line& line : stage_.lines) {
        const bool allLive = std::all_of(line.line.begin(), line.line.end(), [&](std::int32_t k) {
            return k >= 0 && k < cellCount && cells[k] != nullptr && cells[k]->isLive;
        });
        intact += allLive ? 1 : 0;
    }
    return intact;
}

void Board::Collapse(std::vector<Cell*>& link) {
    // The model settles at once; everything below only schedules the view.
    for (Cell* cell : link) {
        cell->Consume();
    }
    const std::size_t m = link.size();
    std::vector<engine::Vec3> positions;
    positions.reserve(m);
    for (Cell* cell : link) {
        positions.push_back(cell->node()->localPosition());
    }
    const auto lineCount = static_cast<std::int32_t>(stage_.lines.size());
    engine::TweenManager& tweens = world().tweens();
    // The first cell's path is the longest: it ends the collapse.
    const float collapseSeconds = gravityDelay + kCollapseStepSeconds * static_cast<float>(m);
    settlesAt_ = std::max(settlesAt_, world().realTime() + static_cast<double>(collapseSeconds));
    for (std::size_t i = 0; i < m; ++i) {
        Cell* cell = link[i];
        const bool last = i + 1 == m;
        // A link drawn during the intro: the intro's move must not pull the cell back.
        tweens.KillTweens(cell->node());
        // Brought to the front in link order when the collapse begins, so the last
        // entry ends on top. The call belongs to the cell and dies with it.
        cell->CallLater(gravityDelay, engine::Clock::Real, [cell] { cell->node()->SetAsLastSibling(); });

        const float start = gravityDelay + kCollapseStepSeconds * static_cast<float>(i);
        const float duration = kCollapseStepSeconds * static_cast<float>(m - i);
        std::vector<engine::Vec3> path(positions.begin() + static_cast<std::ptrdiff_t>(i), positions.end());
        if (last) {
            cell->linkedSoundDue = world().realTime() + static_cast<double>(start + duration);
        }
        tweens.MovePath(*cell->node(), path, duration)
            .SetDelay(start)
            .SetClock(engine::Clock::Real)
            .OnComplete([cell, last, lineCount] {
                const bool isHide = GameData::Instance()->flowCount != lineCount;
                cell->PlayEffect(isHide);
                if (last) {
                    cell->linkedSoundDue = -1.0;
                    SFXManager::Instance()->PlayEffect("Linked", 0.0F);
                }
            });
        const auto k = static_cast<std::size_t>(cell->index);
        if (k < flats.size() && flats[k] != nullptr) {
            engine::Node* flat = flats[k];
            tweens.MovePath(*flat, std::move(path), duration)
                .SetDelay(start)
                .SetClock(engine::Clock::Real)
                .OnComplete([flat] { flat->SetActive(false); });
        }
    }
}

engine::Routine Board::coPlayFinishAnim(float delay) {
    isFinishAnimPlaying = true;
    // The fallen cells of earlier links stop where they are.
    for (Cell* cell : cells) {
        if (cell != nullptr) {
            cell->RemoveBody();
        }
    }
    co_await engine::WaitSeconds{delay + kFinishPause};

    engine::TweenManager& tweens = world().tweens();
    // Copy: destroying cells makes them leave the list at the end of the frame.
    const std::vector<Cell*> snapshot = cells;
    for (Cell* cell : snapshot) {
        if (cell == nullptr) {
            continue;
        }
        if (cell->IsStar() && cell->HasLeftView()) {
            // A star of an earlier link that faded out and fell away stays gone: showing it
            // again would pull it back from wherever it fell, across the screen.
            tweens.KillTweens(cell->node());
            tweens.KillTweens(cell->canvasGroup);
            cell->RemoveBody();
            cell->node()->SetActive(false);
        } else if (cell->IsStar()) {
            // Stars gather in the centre: a slide still running (a long final link) or a
            // body from the collapse would pull them elsewhere, and a fade-out still to
            // come (a link completed just before the last) would hide them on the way.
            // The slide's "Linked" sound still plays when the slide would have ended.
            if (cell->linkedSoundDue >= 0.0) {
                const double remaining = std::max(0.0, cell->linkedSoundDue - world().realTime());
                SFXManager::Instance()->PlayEffect("Linked", static_cast<float>(remaining));
                cell->linkedSoundDue = -1.0;
            }
            tweens.KillTweens(cell->node());
            tweens.KillTweens(cell->canvasGroup);
            cell->RemoveBody();
            if (cell->canvasGroup != nullptr) {
                cell->canvasGroup->alpha = 1.0F;
            }
            tweens.MoveTo(*cell->node(), {0.0F, 0.0F, 0.0F}, kFinishStarMoveSeconds)
                .SetEase(engine::Ease::OutExpo);
            cell->Fade(0.0F, kFinishStarFadeSeconds);
        } else {
            cell->node()->Destroy();
        }
    }
    Turn(node()->localRotationZ(), node()->localRotationZ() - 180.0F, kFinishTurnSeconds);

    co_await engine::WaitSeconds{kFinishTail};
    isFinishAnimPlaying = false;
    Destroy();
}
