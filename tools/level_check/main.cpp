// level-check: checks level files (or every "stage_<n>.json" of a folder) and prints
// each fault as "file: fault". Exit status 0 when all pass, 1 when any fails, 2 on
// bad usage. With --count N a folder must hold exactly the levels 1 to N.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProofTimes.h"
#include "StageCheck.h"
#include "ToolCommandLine.h"
#include "board/StageFile.h"

namespace fs = std::filesystem;

namespace {

// One input file and its outcome. Items are built before the threads start, and each is then
// written by the one worker that drew its index. The boardSize stays 0 when the file could not be
// read or parsed.
struct Item {
    std::string path;
    std::vector<std::string> faults;
    int boardSize = 0;
    double seconds = 0;
};

// Works in stages and stops at the first that fails, so an unreadable or unparsable file yields a
// single fault. The returned texts lack the path, which main puts in front when printing.
std::vector<std::string> CheckFile(const std::string& path, const StageCheck::Options& options, int* boardSize) {
    std::string error;
    const auto text = StageFile::ReadText(path, &error);
    if (!text) {
        return {error};
    }
    const auto stage = StageFile::Parse(*text, &error);
    if (!stage) {
        return {"unreadable: " + error};
    }
    *boardSize = stage->boardSize;
    return StageCheck::Faults(*stage, options);
}

// The level number of "stage_<n>.json", or 0 for any other name.
long LevelNumber(const std::string& name) {
    const std::string prefix = "stage_";
    const std::string suffix = ".json";
    // The length test comes first: it leaves room for at least one character between prefix and
    // suffix, and keeps the unsigned subtraction below from wrapping on short names.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits fit even a 32-bit long, so atol cannot overflow. Refusing a leading zero gives
    // each number a single spelling: "stage_7.json" is level 7, "stage_07.json" gives 0.
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::atol(digits.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    StageCheck::Options options;
    // hardware_concurrency may return 0 when the count is not known, hence the floor of one.
    unsigned jobs = std::max(1U, std::thread::hardware_concurrency());
    // -1 means that --count was not given. The option accepts 0, which is a real demand: then
    // every level found is beyond the end.
    long expected = -1;
    std::vector<std::string> inputs;
    CLI::App app{"Checks level files, or every stage_<n>.json of a folder: shape, palette, one solution.",
                 "level-check"};
    app.add_option("--jobs", jobs, "threads (default: every core)")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::PositiveNumber);
    app.add_option("--palette", options.paletteColours, "colours of the palette: most lines a level may have")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::PositiveNumber);
    app.add_option("--count", expected, "a folder must hold exactly the levels 1 to N")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::Range(0L, 1000000L));
    bool noUnique = false;
    app.add_flag("--no-unique", noUnique, "skip the uniqueness proof");
    std::string encoding = "lazy";
    app.add_option("--encoding", encoding, "loop exclusion of the proof: lazy (default) or ranked")
        ->check(CLI::IsMember({"lazy", "ranked"}));
    bool timings = false;
    app.add_flag("--timings", timings, "print the CPU time per level by board size (median, worst)");
    app.add_option("FILE_OR_FOLDER", inputs, "level files and folders of level files")->required();
    if (auto status = ToolCommandLine::Parse(app, argc, argv)) {
        return *status;
    }
    options.uniqueness = !noUnique;
    options.method = encoding == "ranked" ? StageSolver::Method::RankedLoops : StageSolver::Method::LazyLoops;

    std::vector<Item> items;
    std::vector<std::string> folderFaults;
    for (const auto& input : inputs) {
        std::error_code ec;
        // A path that does not exist is not a directory either, so it becomes an item and its read
        // error is reported like any other fault.
        if (!fs::is_directory(input, ec)) {
            items.push_back({input, {}});
            continue;
        }
        // The map sorts by number, so level 2 comes before level 10 whatever order the directory
        // is listed in.
        std::map<long, std::string> levels;
        // If the folder cannot be opened, the iterator equals the end and the loop is skipped; ec
        // then tells this apart from an empty folder.
        for (const auto& entry : fs::directory_iterator(input, ec)) {
            const long number = LevelNumber(entry.path().filename().string());
            if (number > 0) {
                levels.emplace(number, entry.path().string());
            }
        }
        if (ec) {
            folderFaults.push_back(input + ": cannot be read");
            continue;
        }
        // A folder may hold any part of a set; with --count it must be the whole set.
        if (expected >= 0) {
            // With --count 3 and levels 1, 3 and 5 present, this loop reports 2 as missing and the
            // next one reports 5 as beyond. Level 5 is still checked as a file.
            for (long n = 1; n <= expected; ++n) {
                if (levels.count(n) == 0) {
                    folderFaults.push_back(input + ": stage_" + std::to_string(n) + ".json is missing");
                }
            }
            for (auto it = levels.upper_bound(expected); it != levels.end(); ++it) {
                folderFaults.push_back(input + ": stage_" + std::to_string(it->first) + ".json is beyond level " +
                                       std::to_string(expected));
            }
        }
        for (const auto& [number, path] : levels) {
            items.push_back({path, {}});
        }
    }

    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    // The shared work queue: each fetch_add hands out a different index, so no two workers touch
    // the same item and no lock is needed. The items vector must not grow while they run.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    // Never more threads than items, but at least one: 8 jobs and 3 files start 3 workers, while
    // no files start one that ends at once.
    for (unsigned w = 0; w < std::min<std::size_t>(jobs, std::max<std::size_t>(1, items.size())); ++w) {
        workers.emplace_back([&] {
            for (std::size_t k = next.fetch_add(1); k < items.size(); k = next.fetch_add(1)) {
                const double start = ProofTimes::ThreadSeconds();
                items[k].faults = CheckFile(items[k].path, options, &items[k].boardSize);
                items[k].seconds = ProofTimes::ThreadSeconds() - start;
            }
        });
    }
    // Joining makes the workers' writes visible here, so the items may be read only after this
    // loop.
    for (auto& t : workers) {
        t.join();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    // Counts files, not faults: a file with three faults adds one. Folder faults are kept apart
    // and affect only the summary text and the exit status.
    std::size_t failed = 0;
    for (const auto& fault : folderFaults) {
        std::printf("%s\n", fault.c_str());
    }
    for (const auto& item : items) {
        failed += item.faults.empty() ? 0 : 1;
        for (const auto& fault : item.faults) {
            std::printf("%s: %s\n", item.path.c_str(), fault.c_str());
        }
    }
    if (timings) {
        ProofTimes times;
        for (const auto& item : items) {
            times.Add(item.boardSize, item.seconds, item.path);
        }
        times.Print(stdout);
    }
    std::printf("level-check: %zu files, %zu failed%s; %.1f s wall, %.1f s CPU, %zu threads\n", items.size(),
                failed, folderFaults.empty() ? "" : ", folder faults", wall, cpu, workers.size());
    return failed == 0 && folderFaults.empty() ? 0 : 1;
}
