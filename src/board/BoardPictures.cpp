/*
 * Collects the images a board will draw into a picture plan, without building or drawing the
 * board. Both public entry points end in the same private step: one feeds it the first usable cell
 * and flat cell of a real board, the other makes or reuses samples under an inactive copy. That
 * step adds the frame first, then the samples, then the star looks that Cell::SetIsStar would
 * give, so the two files must change together.
 */
#include "board/BoardPictures.h"

#include "board/Board.h"
#include "board/Cell.h"
#include "board/HexGrid.h"
#include "board/SpritePool.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "shell/PrefabPool.h"

engine::PicturePlan BoardPictures::Plan(const Board& board) {
    const engine::Node* flat = nullptr;
    for (const engine::Node* f : board.flats) {
        if (f != nullptr) {
            flat = f;  // all flat cells are alike
            break;
        }
    }
    // One sample cell is enough, since the star looks are added per pair and not per cell. Null
    // entries are skipped; with no cell left, PlanParts stops after the frame and flat cell.
    const Cell* cell = nullptr;
    for (const Cell* c : board.cells) {
        if (c != nullptr) {
            cell = c;
            break;
        }
    }
    return PlanParts(*board.node(), flat, cell, static_cast<std::int32_t>(board.stage().lines.size()), true);
}

engine::PicturePlan BoardPictures::PlanLook(engine::Node& boardCopy, std::int32_t boardSize,
                                            std::int32_t pairs, bool pairColours) {
    auto* board = boardCopy.GetComponent<Board>();
    if (board == nullptr || board->cellParent == nullptr || board->flatParent == nullptr || boardSize <= 0)
        return {};
    const PrefabPool* pool = PrefabPool::Instance();
    // One of each, made once: the copy is inactive, so nothing under it wakes or draws.
    engine::Node* cellNode = board->cellParent->children().empty()
                                 ? PrefabPool::Create(pool->GAME_CELL, board->cellParent)
                                 : board->cellParent->children().front();
    engine::Node* flat = board->flatParent->children().empty()
                             ? PrefabPool::Create(pool->GAME_CELL_FLAT, board->flatParent)
                             : board->flatParent->children().front();
    // Set again on every call, because reused samples keep the scale of the previous size: size 5
    // gives 1.0, size 7 about 0.714.
    const float scale = HexGrid::CellScale(boardSize);
    for (engine::Node* n : {cellNode, flat}) {
        if (n != nullptr) n->SetLocalScale({scale, scale, 1.0F});
    }
    const Cell* cell = cellNode != nullptr ? cellNode->GetComponent<Cell>() : nullptr;
    return PlanParts(boardCopy, flat, cell, pairs, pairColours);
}

engine::PicturePlan BoardPictures::PlanParts(const engine::Node& board, const engine::Node* flat,
                                             const Cell* cell, std::int32_t pairs, bool pairColours) {
    engine::PicturePlan plan;
    plan.AddImage(board);
    if (flat != nullptr) plan.AddShown(*flat);
    if (cell == nullptr) return plan;
    plan.AddShown(*cell->node());
    // The looks the delayed build step gives: stars in their pair's colour with its
    // symbol and the white layer under them.
    SpritePool* pool = SpritePool::Instance();
    if (cell->imgUnder != nullptr) plan.AddImage(*cell->imgUnder->node(), {}, engine::Color::White());
    // Untinted, one star picture serves all pairs, so it is added once before the loop, and not at
    // all when there are no pairs.
    if (cell->imgBasic != nullptr && !pairColours && pairs > 0)
        plan.AddImage(*cell->imgBasic->node(), pool->starCell, engine::Color::White());
    // Pairs count from 1, as 0 means no pair. With three pairs and pairColours, this adds three
    // tinted stars and three symbols.
    for (std::int32_t pair = 1; pair <= pairs; ++pair) {
        if (cell->imgBasic != nullptr && pairColours)
            plan.AddImage(*cell->imgBasic->node(), pool->starCell, pool->PairColor(pair));
        if (cell->imgSymbol != nullptr) {
            const auto* symbol = cell->imgSymbol;
            // Without a colour for the pair the symbol keeps its own, just as SetIsStar leaves it.
            plan.AddImage(*symbol->node(), pool->PairSymbol(pair),
                          pool->PairSymbolColor(pair).value_or(symbol->color));
        }
    }
    return plan;
}
