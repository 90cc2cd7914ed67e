/*
 * Counts answers per slot and result status and renders them in the Prometheus text format. Record
 * only touches atomics with relaxed order, so it takes no lock; Render reads them while they may
 * still move, so the figures of one scrape can be slightly out of step. Gauges are callbacks that
 * Render runs on its own thread.
 */
#include "http/Metrics.h"

#include <fmt/format.h>

#include <algorithm>

#include "api/Requests.h"

namespace {

std::string SlotName(std::size_t slot) {
    if (slot < static_cast<std::size_t>(kEndpointCount))
        return std::string(EndpointName(static_cast<Endpoint>(slot)));
    return "other";
}

}  // namespace

void Metrics::Record(std::size_t slot, int httpStatus, int status, double seconds) {
    if (slot >= kSlots) slot = kSlots - 1;
    Slot& s = slots_[slot];
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        // Only the first bound that fits is counted, because Render does the summing. A time above
        // the last bound enters no bucket and shows only in `count`.
        if (seconds <= kBuckets[i]) {
            s.buckets[i].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    s.count.fetch_add(1, std::memory_order_relaxed);
    // Kept as whole microseconds so that an integer atomic will do: 0.25 s adds 250000, and Render
    // divides by 1e6 again.
    s.sumMicros.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
    // Negative and too large statuses share the last cell, which keeps the index inside the table.
    const std::size_t cell =
        status < 0 ? kStatuses - 1 : std::min<std::size_t>(static_cast<std::size_t>(status), kStatuses - 1);
    httpOf_[slot][cell].store(httpStatus, std::memory_order_relaxed);
    counts_[slot][cell].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::AddGauge(std::string name, std::string help, std::function<double()> read) {
    // Appends without a lock, so gauges must be registered before another thread can call Render.
    gauges_.push_back(Gauge{std::move(name), std::move(help), std::move(read)});
}

std::string Metrics::Render() const {
    std::string out;
    out += "# HELP quillmere_requests_total Requests answered, by endpoint, HTTP status and result status.\n";
    out += "# TYPE quillmere_requests_total counter\n";
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        for (std::size_t status = 0; status < kStatuses; ++status) {
            const std::uint64_t value = counts_[slot][status].load(std::memory_order_relaxed);
            // Combinations not seen yet are left out, which keeps the scrape short.
            if (value == 0) continue;
            out += fmt::format("quillmere_requests_total{{endpoint=\"{}\",http=\"{}\",status=\"{}\"}} {}\n",
                               SlotName(slot), httpOf_[slot][status].load(std::memory_order_relaxed), status,
                               value);
        }
    }
    out += "# HELP quillmere_request_duration_seconds Time from request read to answer, by endpoint.\n";
    out += "# TYPE quillmere_request_duration_seconds histogram\n";
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        const Slot& s = slots_[slot];
        const std::string name = SlotName(slot);
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            // Prometheus expects each bucket to include the smaller ones: stored counts of 3, 2
            // and 0 are printed as 3, 5 and 5.
            cumulative += s.buckets[i].load(std::memory_order_relaxed);
            out += fmt::format("quillmere_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"{}\"}} {}\n",
                               name, kBuckets[i], cumulative);
        }
        // Loaded once and used for both the "+Inf" bucket and the count line, which must be equal.
        const std::uint64_t count = s.count.load(std::memory_order_relaxed);
        out += fmt::format("quillmere_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"+Inf\"}} {}\n",
                           name, count);
        out += fmt::format("quillmere_request_duration_seconds_sum{{endpoint=\"{}\"}} {}\n", name,
                           static_cast<double>(s.sumMicros.load(std::memory_order_relaxed)) / 1e6);
        out += fmt::format("quillmere_request_duration_seconds_count{{endpoint=\"{}\"}} {}\n", name, count);
    }
    for (const auto& gauge : gauges_) {
        out += fmt::format("# HELP {} {}\n# TYPE {} gauge\n{} {}\n", gauge.name, gauge.help, gauge.name,
                           gauge.name, gauge.read());
    }
    return out;
}
