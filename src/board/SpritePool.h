#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Math.h"
#include "shell/QeSingleton.h"

// Shared sprites and the pair colours, all set by the template "QeSingleton/SpritePool".
// Pair p is drawn in cellColor[p - 1]; cellSymbol[p - 1] is a symbol sprite that tells
// pairs apart where colours alone would not (large levels, colour-blind players).
class SpritePool : public QeSingleton<SpritePool> {
public:
    static constexpr std::string_view kClassName = "SpritePool";

    std::string starCell;                  // sprite of star cells
    std::vector<engine::Color> cellColor;  // pair colours, entry p - 1 for pair p
    std::vector<std::string> cellSymbol;   // per-pair symbol sprites, entry p - 1 for pair p
    // Per-pair symbol colours (dark on light pair colours, light on dark ones), entry
    // p - 1 for pair p; empty: symbols keep the colour of the cell template.
    std::vector<engine::Color> cellSymbolColor;
    std::string stageClear;
    std::string stageCurrent;
    std::string stageLock;
    std::string stageLockHard;
    std::string leaderMedal1;
    std::string leaderMedal2;
    std::string leaderMedal3;
    std::string gameGoogle;
    std::string gameApple;

    // cellColor[pair - 1]. A pair beyond the list reuses the list from its start (logged
    // once per pool); with no colours at all, white.
    [[nodiscard]] engine::Color PairColor(std::int32_t pair);
    // cellSymbol[pair - 1], cycling like PairColor; empty when there are no symbols.
    [[nodiscard]] std::string_view PairSymbol(std::int32_t pair) const;
    // cellSymbolColor[pair - 1], cycling like PairColor; none when the list is empty.
    [[nodiscard]] std::optional<engine::Color> PairSymbolColor(std::int32_t pair) const;

    static void Apply(SpritePool& pool, const engine::PropertyReader& reader);

private:
    bool warnedShortPalette_ = false;
};
