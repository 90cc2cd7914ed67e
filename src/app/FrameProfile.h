#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Frame-time and memory figures for --profile: CPU time per frame (update and drawing,
// not the wait for the display), overall and inside marked stretches, the resident
// memory now and then, and the time to the first drawn frame.
class FrameProfile {
public:
    struct Summary {
        std::size_t frames = 0;
        double medianMs = 0.0;
        double p99Ms = 0.0;
        double maxMs = 0.0;
    };

    void AddFrame(double cpuMs);
    void SetMarking(bool marking) { marking_ = marking; }
    [[nodiscard]] bool marking() const { return marking_; }
    void SetFirstFrameMs(double ms) { firstFrameMs_ = ms; }
    // Notes the resident memory every `every` frames.
    void SampleMemory(std::size_t frame, std::size_t every);

    [[nodiscard]] static Summary Summarise(std::vector<double> samples);
    // Resident memory of this process in MiB (0 when unknown).
    [[nodiscard]] static double ResidentMiB();
    // The report printed at exit.
    [[nodiscard]] std::string Report() const;

private:
    std::vector<double> all_;
    std::vector<double> marked_;
    std::vector<std::pair<std::size_t, double>> memory_;
    bool marking_ = false;
    double firstFrameMs_ = -1.0;
};
