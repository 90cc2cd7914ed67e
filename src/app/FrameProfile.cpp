/*
 * Turns frame times into histogram counts as they arrive and works out the statistics only when
 * the report is asked for. AddFrame counts a frame in the overall histogram, and also in the
 * marked one while marking is on; Report runs both through Summarise and adds the memory samples.
 */
#include "app/FrameProfile.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

void FrameProfile::AddFrame(double cpuMs) {
    // Negative times count as 0 and long ones go into the last bin: 0.057 ms gives bin 5, 200 ms
    // or more bin 19999.
    const auto bin = std::min(kBins - 1, static_cast<std::size_t>(std::max(0.0, cpuMs) / kBinMs));
    ++all_[bin];
    allMax_ = std::max(allMax_, cpuMs);
    if (marking_) {
        ++marked_[bin];
        markedMax_ = std::max(markedMax_, cpuMs);
    }
}

void FrameProfile::SampleMemory(std::size_t frame, std::size_t every) {
    // An `every` of 0 turns sampling off; testing it first also avoids a modulo by zero.
    if (every > 0 && frame % every == 0) memory_.emplace_back(frame, ResidentMiB());
}

FrameProfile::Summary FrameProfile::Summarise(const std::vector<std::uint32_t>& histogram, double maxMs) {
    Summary s;
    for (const auto count : histogram) s.frames += count;
    if (s.frames == 0) return s;
    // The upper edge of the bin holding the q-th fraction of the frames.
    auto at = [&](double q) {
        // The rank counts from 1: for 101 frames the median is frame ceil(50.5) = 51 in order of
        // time.
        const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(s.frames)));
        std::size_t seen = 0;
        for (std::size_t i = 0; i < histogram.size(); ++i) {
            seen += histogram[i];
            // Capped so that a percentile never exceeds the maximum: a single 0.052 ms frame gives
            // 0.052, not the bin edge 0.06.
            if (seen >= rank) return std::min(maxMs, static_cast<double>(i + 1) * kBinMs);
        }
        return maxMs;
    };
    s.medianMs = at(0.5);
    s.p99Ms = at(0.99);
    s.maxMs = maxMs;
    return s;
}

double FrameProfile::ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    if (!(statm >> pages >> resident)) return 0.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string FrameProfile::Report() const {
    std::string out;
    out += fmt::format("profile: first frame drawn {:.1f} ms after start\n", firstFrameMs_);
    auto line = [&](const char* what, const std::vector<std::uint32_t>& samples, double maxMs) {
        const Summary s = Summarise(samples, maxMs);
        if (s.frames == 0) return;
        out += fmt::format(
            "profile: {} frame CPU time over {} frames: median {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms\n",
            what, s.frames, s.medianMs, s.p99Ms, s.maxMs);
    };
    line("all", all_, allMax_);
    line("marked", marked_, markedMax_);
    if (!memory_.empty()) {
        std::string samples;
        double top = 0.0;
        for (const auto& [frame, mib] : memory_) {
            samples += fmt::format(" {}:{:.1f}", frame, mib);
            top = std::max(top, mib);
        }
        out += fmt::format("profile: resident MiB by frame{}\n", samples);
        out += fmt::format("profile: resident memory first {:.1f} MiB, last {:.1f} MiB, peak {:.1f} MiB\n",
                           memory_.front().second, memory_.back().second, top);
    }
    return out;
}
