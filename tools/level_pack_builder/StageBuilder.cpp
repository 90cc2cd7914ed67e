/*
 * Runs the five level-pack commands over files below one root folder. The pack commands copy text
 * line by line: Join concatenates numbered packs, and BuildStageBySize sends each line to a file
 * chosen by its first field. BuildStageJson and Randomize go through the Stage type instead,
 * parsing each level and writing it out again. Every command resets filesWritten_ at its start and
 * stops at its first error, so the count then covers what was done up to that point.
 */
#include "StageBuilder.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <utility>
#include <vector>

#include "board/PackLine.h"
#include "board/StageFile.h"
#include "shell/QeMisc.h"

namespace {

constexpr const char* kPackDir = "assets/Resources/Stage/";
// These bounds set the packs that BuildStageAllSorted joins and the number of groups in Randomize,
// whose range error spells out 5 and 15 as text.
constexpr int kMinSize = 5;
constexpr int kMaxSize = 15;
constexpr int kRandomizeInputs = 2304;

// Reads one line without its line end ("\n" or "\r\n"). False at the end and on a
// read error; callers tell the two apart with bad() (a folder opens but cannot be read).
bool ReadLine(std::istream& in, std::string* line) {
    if (!std::getline(in, *line)) {
        return false;
    }
    if (!line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return true;
}

// The pattern must contain "{0}": without it find gives npos and replace throws std::out_of_range.
// With "stage_{0}.txt" and "7" the result is "stage_7.txt".
std::string Replace(const std::string& pattern, const std::string& value) {
    std::string out = pattern;
    out.replace(out.find("{0}"), 3, value);
    return out;
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Keeps a reference to the random source, which must outlive the builder.
StageBuilder::StageBuilder(std::filesystem::path root, platform::Random& random)
    : root_(std::move(root)), random_(random) {}

std::filesystem::path StageBuilder::Path(const std::string& relative) const { return root_ / relative; }

std::string StageBuilder::Join(const std::string& output, int first, int last, const std::string& pattern) {
    filesWritten_ = 0;
    std::ofstream out(Path(output), std::ios::binary | std::ios::trunc);
    if (!out) {
        return "cannot write " + output;
    }
    // Opening with trunc has already created or emptied the output, so it counts as written even
    // when an input fails later.
    filesWritten_ = 1;
    for (int k = first; k <= last; ++k) {
        const std::string name = Replace(pattern, std::to_string(k));
        std::ifstream in(Path(name), std::ios::binary);
        if (!in) {
            return "cannot open " + name;
        }
        std::string line;
        while (ReadLine(in, &line)) {
            // Each line gets its own line end, so a pack whose last line lacks one does not run
            // into the first line of the next pack.
            out << line << '\n';
        }
        if (in.bad()) {
            return "cannot read " + name;
        }
    }
    // Flushing first brings errors of still buffered text into the stream state tested below.
    out.flush();
    return out ? std::string() : "cannot write " + output;
}

std::string StageBuilder::BuildStageAll() {
    return Join(std::string(kPackDir) + "levelpack_all.txt", 1, 16, std::string(kPackDir) + "stage_{0}.txt");
}

std::string StageBuilder::BuildStageAllSorted() {
    return Join(std::string(kPackDir) + "stage_all_sorted.txt", kMinSize, kMaxSize,
                std::string(kPackDir) + "stage_X_{0}.txt");
}

std::string StageBuilder::BuildStageBySize() {
    filesWritten_ = 0;
    const std::string name = std::string(kPackDir) + "stage_all.txt";
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) {
        return "cannot open " + name;
    }
    std::vector<std::string> written;
    std::string line;
    for (long number = 1; ReadLine(in, &line); ++number) {
        if (line.empty()) {
            continue;
        }
        // The size names the output file, so it must be a plain number: anything else
        // could point the file outside the pack folder.
        const std::string size = line.substr(0, line.find(','));
        if (!AllDigits(size)) {
            return name + " line " + std::to_string(number) + ": the board size \"" + size +
                   "\" is not a number";
        }
        const std::string outName = std::string(kPackDir) + "stage_" + size + ".txt";
        // Append mode lets lines of one size gather in one file although it is reopened for each
        // line; what the file held before the run stays in front.
        std::ofstream out(Path(outName), std::ios::binary | std::ios::app);
        out << line << '\n';
        out.close();
        // A failed open, write or close all leave the stream in a failed state, so one test after
        // close covers the three.
        if (!out) {
            return "cannot write " + outName;
        }
        // Counts distinct files, not lines: sizes 5, 6, 5 give 2.
        if (std::find(written.begin(), written.end(), outName) == written.end()) {
            written.push_back(outName);
        }
        filesWritten_ = static_cast<int>(written.size());
    }
    return in.bad() ? "cannot read " + name : std::string();
}

std::string StageBuilder::BuildStageJson() {
    filesWritten_ = 0;
    const std::string name = std::string(kPackDir) + "stage_all_sorted.txt";
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) {
        return "cannot open " + name;
    }
    std::error_code ec;
    // The error code is not examined here; if the folder is absent, opening the first level file
    // fails and is reported as "cannot write".
    std::filesystem::create_directories(Path("assets/Resources/Stages"), ec);
    std::string line;
    for (long number = 1; ReadLine(in, &line); ++number) {
        if (line.empty()) {
            continue;
        }
        std::string error;
        const auto stage = PackLine::Parse(line, &error);
        if (!stage) {
            return name + " line " + std::to_string(number) + ": " + error;
        }
        const std::string outName = "assets/Resources/Stages/stage_" + std::to_string(number) + ".json";
        std::ofstream out(Path(outName), std::ios::binary | std::ios::trunc);
        out << StageFile::Write(*stage);
        out.close();
        if (!out) {
            return "cannot write " + outName;
        }
        ++filesWritten_;
    }
    return in.bad() ? "cannot read " + name : std::string();
}

std::string StageBuilder::Randomize() {
    filesWritten_ = 0;
    // Eleven groups, one for each size from 5 to 15. All inputs are loaded into them before any
    // output is opened, so a bad input leaves StageFinal untouched.
    std::array<std::vector<Stage>, kMaxSize - kMinSize + 1> groups;
    for (int n = 1; n <= kRandomizeInputs; ++n) {
        const std::string name = "assets/StageResource/Stages/stage_" + std::to_string(n) + ".json";
        std::ifstream in(Path(name), std::ios::binary);
        if (!in) {
            return "cannot open " + name;
        }
        std::string line;
        ReadLine(in, &line);
        // Must come before the empty test, since a failed read also leaves the line empty and
        // would pass for an empty file.
        if (in.bad()) {
            return "cannot read " + name;
        }
        if (line.empty()) {
            continue;
        }
        std::string error;
        auto stage = StageFile::Parse(line, &error);
        if (!stage) {
            return name + ": " + error;
        }
        if (stage->boardSize < kMinSize || stage->boardSize > kMaxSize) {
            return name + ": board size " + std::to_string(stage->boardSize) + " is outside 5 to 15";
        }
        // The draws from random_ happen in a fixed order, per level here and per group below;
        // changing that order changes the result for a given seed.
        QeMisc::Shuffle(stage->hiddenSpots, random_);
        QeMisc::Shuffle(stage->lines, random_);
        // Size 5 goes to index 0 and size 15 to index 10; the range check above keeps the index
        // inside the array.
        groups[static_cast<std::size_t>(stage->boardSize - kMinSize)].push_back(std::move(*stage));
    }
    std::error_code ec;
    std::filesystem::create_directories(Path("assets/Resources/StageFinal"), ec);
    // Runs on across the groups without gaps: if size 5 has 3 levels, size 6 starts at
    // stage_4.json.
    int number = 1;
    for (auto& group : groups) {
        QeMisc::Shuffle(group, random_);
        for (const Stage& stage : group) {
            const std::string outName =
                "assets/Resources/StageFinal/stage_" + std::to_string(number) + ".json";
            std::ofstream out(Path(outName), std::ios::binary | std::ios::trunc);
            out << StageFile::Write(stage) << '\n';
            out.close();
            if (!out) {
                return "cannot write " + outName;
            }
            ++number;
            ++filesWritten_;
        }
    }
    return {};
}
