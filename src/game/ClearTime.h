#pragma once

#include <cstdint>
#include <string>

// The clear-time label of a cleared level from the milliseconds it was open: seconds and
// hundredths below a minute, minutes, seconds and hundredths above. Whole hours are
// folded into the minutes, so a level left open for an hour reads "60 m 5s 00", never
// "5s 00". A negative span (the wall clock set back) reads as zero.
[[nodiscard]] std::string ClearTimeText(std::int64_t elapsedMillis);
