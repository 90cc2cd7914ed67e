// Getting the board's pictures ready before its first frame: every picture its cells,
// flat cells, frame and finger circle can draw, at the size the board draws it, including
// the star and the symbols of this level's pairs that the delayed build step puts on.
// Without it the first frames of a level with a new cell size rasterised a dozen or two
// pictures each, some twice (first at a nearby size while the size looked new).
#include <optional>
#include <string_view>

#include "board/Board.h"
#include "board/SpritePool.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/PicturePreparer.h"
#include "engine/World.h"

namespace {

// The node's rectangle in canvas units: its size times its scale from the canvas.
engine::Vec2 CanvasSize(const engine::Node& node) {
    const engine::Matrix2D m = node.WorldMatrix();
    const engine::Rect r = node.rect();
    return {m.ApplyVector({r.width, 0.0F}).Length(), m.ApplyVector({0.0F, r.height}).Length()};
}

// Prepares `sprite` (the node's own when empty) at the size of the node's image, in
// `tint` (the image's own colour when none).
void PrepareAs(engine::PicturePreparer& pictures, const engine::Node& node, std::string_view sprite = {},
               std::optional<engine::Color> tint = std::nullopt) {
    const auto* image = node.GetComponent<engine::Image>();
    if (image == nullptr) return;
    const std::string_view drawn = sprite.empty() ? std::string_view(image->sprite) : sprite;
    const engine::Color colour = tint.value_or(image->color);
    if (drawn.empty() || colour.a <= 0.0F) return;  // a clear picture is not drawn
    pictures.Prepare(drawn, CanvasSize(node), image->preserveAspect, colour);
}

// Every picture of the subtree that is switched on (what the intro draws; the collapse
// effect and the like are left to their first use, so the level's first frame does not
// grow by pictures it does not show).
void PrepareTree(engine::PicturePreparer& pictures, const engine::Node& node) {
    if (!node.activeSelf()) return;
    PrepareAs(pictures, node);
    for (const engine::Node* child : node.children()) PrepareTree(pictures, *child);
}

}  // namespace

void Board::PreparePictures() const {
    engine::PicturePreparer* pictures = world().pictures;
    if (pictures == nullptr) return;
    PrepareAs(*pictures, *node());
    for (const engine::Node* flat : flats) {
        if (flat == nullptr) continue;
        PrepareTree(*pictures, *flat);
        break;  // all flat cells are alike
    }
    const Cell* cell = nullptr;
    for (const Cell* c : cells) {
        if (c != nullptr) {
            cell = c;
            break;
        }
    }
    if (cell == nullptr) return;
    PrepareTree(*pictures, *cell->node());
    // The looks the delayed build step gives: stars in their pair's colour with its
    // symbol and the white layer under them.
    SpritePool* pool = SpritePool::Instance();
    if (cell->imgUnder != nullptr) PrepareAs(*pictures, *cell->imgUnder->node(), {}, engine::Color::White());
    for (std::size_t i = 0; i < stage_.lines.size(); ++i) {
        const auto pair = static_cast<std::int32_t>(i + 1);
        const engine::Color colour = pool->PairColor(pair);
        if (cell->imgBasic != nullptr) PrepareAs(*pictures, *cell->imgBasic->node(), pool->starCell, colour);
        if (cell->imgSymbol != nullptr) {
            const auto* symbol = cell->imgSymbol;
            PrepareAs(*pictures, *symbol->node(), pool->PairSymbol(pair),
                      pool->PairSymbolColor(pair).value_or(symbol->color));
        }
    }
}
