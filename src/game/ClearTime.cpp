/*
 * Splits the span by integer division and wraps the parts in rich-text markup, leaving out minutes
 * when there are none.
 */
#include "game/ClearTime.h"

#include <fmt/format.h>

#include <algorithm>

std::string ClearTimeText(std::int64_t elapsedMillis) {
    const std::int64_t ms = std::max<std::int64_t>(0, elapsedMillis);
    const std::int64_t minutes = ms / 60000;
    const std::int64_t seconds = ms / 1000 % 60;
    // Cut, not rounded: 83459 ms gives 1, 23 and 45.
    const std::int64_t hundredths = ms % 1000 / 10;
    if (minutes < 1) {
        return fmt::format("{0}<color=#ffea78>s</color> <size=24>{1:02}</size>", seconds, hundredths);
    }
    return fmt::format("{0} <color=#ffea78>m</color> {1}<color=#ffea78>s</color> <size=24>{2:02}</size>", minutes,
                       seconds, hundredths);
}
