/*
 * Draws a text bar on standard error by rewriting one line in place. Update drops calls that come
 * too soon after the last drawing, while Finish always draws.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>

// Counting the pause from the start means that updates in the first 100 ms draw nothing.
ProgressBar::ProgressBar(std::string label, long long total)
    : label_(std::move(label)),
      total_(total),
      enabled_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

void ProgressBar::Update(long long done, double workDone) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    Draw(done, workDone);
}

void ProgressBar::Finish(long long done) {
    Draw(done, 1.0);
    if (enabled_) {
        std::fputc('\n', stderr);
    }
}

void ProgressBar::Draw(long long done, double workDone) {
    if (!enabled_ || total_ <= 0) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
    const double share = std::clamp(workDone, 0.0, 1.0);
    // Scales the time spent by the work left: 30 s at a share of 0.25 gives 30 * 0.75 / 0.25 = 90
    // s, shown as 1m30s. A share of 0 would divide by zero, so it shows 0.
    const long long left = share > 0 ? static_cast<long long>(elapsed * (1.0 - share) / share) : 0;
    constexpr int kWidth = 30;
    // Rounds down, so the bar is full only at a share of 1.
    const int filled = static_cast<int>(kWidth * share);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %lld/%lld  %.1f/s  left %lldm%02llds ", label_.c_str(), bar.c_str(), done,
                 total_, rate, left / 60, left % 60);
    std::fflush(stderr);
}
