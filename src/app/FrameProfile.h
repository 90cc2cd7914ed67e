#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Frame-time and memory figures for --profile: CPU time per frame (update and drawing,
// not the wait for the display), overall and inside marked stretches, the resident
// memory now and then, and the time to the first drawn frame. Frame times go into
// fixed histograms (0.01 ms bins up to 200 ms), so a long soak does not grow the
// memory it measures.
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

    // Median, 99th percentile and maximum of a histogram (bin i holds times in
    // [i, i + 1) x 0.01 ms; the last bin everything longer).
    [[nodiscard]] static Summary Summarise(const std::vector<std::uint32_t>& histogram, double maxMs);
    // Resident memory of this process in MiB (0 when unknown).
    [[nodiscard]] static double ResidentMiB();
    // The report printed at exit.
    [[nodiscard]] std::string Report() const;

private:
    static constexpr std::size_t kBins = 20000;
    static constexpr double kBinMs = 0.01;
    std::vector<std::uint32_t> all_ = std::vector<std::uint32_t>(kBins, 0U);
    std::vector<std::uint32_t> marked_ = std::vector<std::uint32_t>(kBins, 0U);
    double allMax_ = 0.0;
    double markedMax_ = 0.0;
    std::vector<std::pair<std::size_t, double>> memory_;
    bool marking_ = false;
    double firstFrameMs_ = -1.0;
};
