#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

// Request counts and latency histograms per endpoint, written as Prometheus text.
// Thread-safe; recording is a few atomic adds and one short lock.
class Metrics {
public:
    // Endpoint labels: the eight tournament endpoints by their names, then "other".
    static constexpr std::size_t kSlots = 9;

    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

    // slot: endpoint index (0-7) or 8 for everything else.
    void Record(std::size_t slot, int httpStatus, int status, double seconds);

    // Extra gauges evaluated at scrape time: name -> value.
    void AddGauge(std::string name, std::string help, std::function<double()> read);

    [[nodiscard]] std::string Render() const;

private:
    struct Slot {
        std::array<std::atomic<std::uint64_t>, kBuckets.size()> buckets{};
        std::atomic<std::uint64_t> count{0};
        std::atomic<std::uint64_t> sumMicros{0};
    };
    struct Gauge {
        std::string name;
        std::string help;
        std::function<double()> read;
    };

    // Result statuses are small numbers; larger ones share the last cell.
    static constexpr std::size_t kStatuses = 64;

    std::array<Slot, kSlots> slots_;
    std::array<std::array<std::atomic<std::uint64_t>, kStatuses>, kSlots> counts_{};
    std::array<std::array<std::atomic<int>, kStatuses>, kSlots>
        httpOf_{};  // the HTTP status last seen with it
    std::vector<Gauge> gauges_;
};
