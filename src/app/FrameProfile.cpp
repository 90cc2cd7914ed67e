#include "app/FrameProfile.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

void FrameProfile::AddFrame(double cpuMs) {
    all_.push_back(cpuMs);
    if (marking_) marked_.push_back(cpuMs);
}

void FrameProfile::SampleMemory(std::size_t frame, std::size_t every) {
    if (every > 0 && frame % every == 0) memory_.emplace_back(frame, ResidentMiB());
}

FrameProfile::Summary FrameProfile::Summarise(std::vector<double> samples) {
    Summary s;
    s.frames = samples.size();
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size()))) - 1;
        return samples[std::min(samples.size() - 1, i)];
    };
    s.medianMs = at(0.5);
    s.p99Ms = at(0.99);
    s.maxMs = samples.back();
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
    auto line = [&](const char* what, const std::vector<double>& samples) {
        const Summary s = Summarise(samples);
        if (s.frames == 0) return;
        out += fmt::format("profile: {} frame CPU time over {} frames: median {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms\n",
                           what, s.frames, s.medianMs, s.p99Ms, s.maxMs);
    };
    line("all", all_);
    line("marked", marked_);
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
