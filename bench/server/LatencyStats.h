#pragma once

#include <cstdint>
#include <vector>

// Latency samples of one endpoint (nanoseconds) and their percentiles.
class LatencyStats {
public:
    void Add(std::int64_t nanoseconds) { samples_.push_back(nanoseconds); }
    void Merge(const LatencyStats& other);

    [[nodiscard]] std::int64_t Count() const { return static_cast<std::int64_t>(samples_.size()); }

    // The p-th percentile (0 < p <= 100) in milliseconds, nearest rank; 0 when empty.
    // Sorts the samples on first use after a change.
    [[nodiscard]] double PercentileMs(double p);

private:
    std::vector<std::int64_t> samples_;
    bool sorted_ = true;
};
