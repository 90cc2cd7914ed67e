/*
 * Apply fills the sprite names and pair lists from a property reader; the lookups then answer by
 * pair number. All three share one scheme: pairs count from 1, entry pair - 1 is taken, and a pair
 * past the end wraps round by modulo. PairColor alone changes state, since it remembers that it
 * has logged the wrap.
 */
#include "board/SpritePool.h"

#include "engine/Log.h"

engine::Color SpritePool::PairColor(std::int32_t pair) {
    // This guard must come first: an empty list would make the modulo below divide by zero, and
    // pair 0 would become a huge index once -1 is cast to size_t.
    if (cellColor.empty() || pair <= 0) {
        return engine::Color::White();
    }
    const auto index = static_cast<std::size_t>(pair - 1);
    if (index >= cellColor.size()) {
        if (!warnedShortPalette_) {
            warnedShortPalette_ = true;
            engine::LogWarning("SpritePool: pair {} has no colour of its own ({} colours); colours repeat",
                               pair, cellColor.size());
        }
        return cellColor[index % cellColor.size()];
    }
    return cellColor[index];
}

std::string_view SpritePool::PairSymbol(std::int32_t pair) const {
    if (cellSymbol.empty() || pair <= 0) {
        return {};
    }
    // With 4 symbols, pair 6 gives 5 % 4 = 1, the second symbol.
    return cellSymbol[static_cast<std::size_t>(pair - 1) % cellSymbol.size()];
}

std::optional<engine::Color> SpritePool::PairSymbolColor(std::int32_t pair) const {
    if (cellSymbolColor.empty() || pair <= 0) {
        return std::nullopt;
    }
    return cellSymbolColor[static_cast<std::size_t>(pair - 1) % cellSymbolColor.size()];
}

void SpritePool::Apply(SpritePool& pool, const engine::PropertyReader& reader) {
    reader.Get("starCell", pool.starCell);
    reader.Get("cellColor", pool.cellColor);
    reader.Get("cellSymbol", pool.cellSymbol);
    reader.Get("cellSymbolColor", pool.cellSymbolColor);
    reader.Get("stageClear", pool.stageClear);
    reader.Get("stageCurrent", pool.stageCurrent);
    reader.Get("stageLock", pool.stageLock);
    reader.Get("stageLockHard", pool.stageLockHard);
    reader.Get("leaderMedal1", pool.leaderMedal1);
    reader.Get("leaderMedal2", pool.leaderMedal2);
    reader.Get("leaderMedal3", pool.leaderMedal3);
    reader.Get("gameGoogle", pool.gameGoogle);
    reader.Get("gameApple", pool.gameApple);
}
