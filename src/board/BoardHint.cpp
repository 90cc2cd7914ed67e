// The hint of Board: links one unsolved line along its solution path for one hint.
#include "board/Board.h"
#include "engine/World.h"
#include "platform/Random.h"
#include "player/GameData.h"
#include "player/SFXManager.h"
#include "shell/QeMisc.h"

namespace {

platform::Random& RandomSource(engine::World& world) {
    if (world.random != nullptr) {
        return *world.random;
    }
    static platform::SeededRandom fallback;
    return fallback;
}

}  // namespace

bool Board::UseHint() {
    GameData* data = GameData::Instance();
    if (data->HintCount() <= 0 || !data->currentStageData || inert_) {
        return false;
    }
    // Before the delayed build step no star carries its pair yet: nothing to link.
    if (pairList.size() != stage_.lines.size() || stage_.lines.empty()) {
        return false;
    }
    std::vector<Line> candidates = stage_.lines;
    QeMisc::Shuffle(candidates, RandomSource(world()));

    std::vector<Line> remembered;
    bool conflict = false;
    const auto cellCount = static_cast<std::int32_t>(cells.size());
    auto pairOf = [&](std::int32_t k) -> std::int32_t {
        return k >= 0 && k < cellCount && cells[k] != nullptr ? cells[k]->Pair() : 0;
    };
    // A cell is done when a completed link consumed it. The pair number alone is not
    // enough: stars always carry theirs, so a line of two neighbouring stars would look
    // linked before anyone linked it and could never be hinted.
    auto consumed = [&](std::int32_t k) {
        return k >= 0 && k < cellCount && cells[k] != nullptr && !cells[k]->isLive;
    };
    for (std::size_t pos = candidates.size(); pos-- > 0;) {
        const auto& indices = candidates[pos].line;
        if (indices.empty()) {
            continue;
        }
        const std::int32_t p = pairOf(indices.front());
        bool allPaired = true;
        for (std::size_t j = 0; j < indices.size(); ++j) {
            const std::int32_t pair = pairOf(indices[j]);
            if (pair != 0 && pair != p) {
                conflict = true;
                break;
            }
            allPaired = allPaired && pair != 0 && consumed(indices[j]);
            if (allPaired && j + 1 == indices.size()) {
                remembered.push_back(candidates[pos]);
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pos));
                break;
            }
        }
    }
    if (candidates.empty()) {
        return false;
    }
    if (conflict) {
        RebuildForHint();
    }
    LinkLine(candidates.front());
    data->SetHintCount(data->HintCount() - 1);
    OnHintUsed.Invoke();
    SFXManager::Instance()->PlayEffect("Hint", 0.0F);
    if (conflict) {
        for (const Line& line : remembered) {
            LinkLine(line);
        }
    }
    return true;
}

void Board::LinkLine(const Line& line) {
    if (line.line.empty()) {
        return;
    }
    const auto cellCount = static_cast<std::int32_t>(cells.size());
    auto cellAt = [&](std::int32_t k) -> Cell* { return k >= 0 && k < cellCount ? cells[k] : nullptr; };
    Cell* star = cellAt(line.line.front());
    if (star == nullptr) {
        return;
    }
    const std::int32_t p = star->Pair();
    if (p <= 0 || static_cast<std::size_t>(p) > pairList.size()) {
        return;
    }
    activePair = p;
    activePairList = &pairList[static_cast<std::size_t>(p - 1)];
    EmptyLink(*activePairList, p);
    for (std::int32_t k : line.line) {
        Cell* cell = cellAt(k);
        if (cell == nullptr) {
            continue;
        }
        if (!cell->IsStar()) {
            cell->SetPairAnimated(p, 0.0F);
        }
        activePairList->push_back(cell);
    }
    OnSwipeEnd();
}
