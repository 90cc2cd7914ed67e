#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// A one-line progress bar with rate and time left on standard error; draws nothing
// when standard error is not a terminal. Not thread-safe: call from one thread.
class ProgressBar {
public:
    ProgressBar(std::string label, long long total);

    // Redraws the bar for `done` finished items (at most every 100 ms). `workDone`, in
    // [0, 1], is the share of the expected work finished; the time left comes from it,
    // so items of very different cost still give a fair estimate.
    void Update(long long done, double workDone);

    // Draws the final state and ends the line.
    void Finish(long long done);

private:
    void Draw(long long done, double workDone);

    std::string label_;
    long long total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
