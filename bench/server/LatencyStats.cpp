/*
 * Pools latency samples and picks percentiles from them by nearest rank.
 */
#include "LatencyStats.h"

#include <algorithm>
#include <cmath>

void LatencyStats::Merge(const LatencyStats& other) {
    samples_.insert(samples_.end(), other.samples_.begin(), other.samples_.end());
    sorted_ = false;
}

double LatencyStats::PercentileMs(double p) {
    if (samples_.empty()) return 0.0;
    if (!sorted_) {
        std::sort(samples_.begin(), samples_.end());
        sorted_ = true;
    }
    const auto n = static_cast<double>(samples_.size());
    // For 200 samples and p = 99 the rank is 198, read at index 197; the clamp keeps a tiny p at
    // rank 1.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * n));
    rank = std::clamp<std::size_t>(rank, 1, samples_.size());
    return static_cast<double>(samples_[rank - 1]) / 1e6;
}
