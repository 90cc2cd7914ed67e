#pragma once

#include <filesystem>
#include <string>

#include "platform/Random.h"

// The level author's tool: joins level packs, splits a pack by board size, turns the
// sorted pack into level files and reorders a set of level files by board size with
// random colours. Every path is relative to the project root. Each command returns
// an empty text on success or a one-line error; files written before an error stay.
class StageBuilder {
public:
    StageBuilder(std::filesystem::path root, platform::Random& random);

    // Joins packs 1 to 16 into "levelpack_all.txt".
    [[nodiscard]] std::string BuildStageAll();
    // Appends every line of "stage_all.txt" to "stage_<size>.txt" of its board size.
    [[nodiscard]] std::string BuildStageBySize();
    // Joins the size packs 5 to 15 into "stage_all_sorted.txt".
    [[nodiscard]] std::string BuildStageAllSorted();
    // Writes level file n for line n of "stage_all_sorted.txt" (empty lines use up a number).
    [[nodiscard]] std::string BuildStageJson();
    // Reorders level files 1 to 2304 of "StageResource" into "StageFinal": sizes 5 to 15
    // in turn, each size, its lines and its holes in random order.
    [[nodiscard]] std::string Randomize();

    // How many files the last command wrote (for its summary line).
    [[nodiscard]] int FilesWritten() const { return filesWritten_; }

private:
    [[nodiscard]] std::string Join(const std::string& output, int first, int last,
                                   const std::string& pattern);
    [[nodiscard]] std::filesystem::path Path(const std::string& relative) const;

    std::filesystem::path root_;
    platform::Random& random_;
    int filesWritten_ = 0;
};
