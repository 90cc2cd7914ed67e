#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The CPU time of each level's check (one thread, so one core's worth), gathered per
// board size and printed as a table: levels, median and worst with its file.
class ProofTimes {
public:
    void Add(int boardSize, double seconds, const std::string& path);
    void Print(std::FILE* out) const;

    // CPU seconds the calling thread has used so far.
    [[nodiscard]] static double ThreadSeconds();

private:
    struct Entry {
        int boardSize;
        double seconds;
        std::string path;
    };
    std::vector<Entry> entries_;
};
