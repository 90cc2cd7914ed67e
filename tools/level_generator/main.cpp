// level-generator: writes one level pack per board size ("stage_X_<size>.txt") whose
// levels all have exactly one solution, easiest first within a size.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LevelGenerator.h"
#include "ProgressBar.h"
#include "ToolCommandLine.h"
#include "board/PackLine.h"

namespace {

// The SplitMix64 mixing step. Nearby inputs give unrelated outputs, and since each operation can
// be undone on 64 bits, different inputs never give the same output. Overflow wraps by design.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// One candidate level. `index` numbers the candidates of a size and feeds the seed; it is not the
// level's number in the pack. `level` stays empty when the generator gave up.
struct Task {
    int size = 0;
    int index = 0;
    std::optional<LevelGenerator::Level> level;
};

// "SIZE:COUNT" with a board size from 5 to 15 and a count from 0 to 100000.
bool ParseCount(const std::string& text, int* size, int* count) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    auto number = [](const std::string& digits, int* value) {
        // Digits only, so signs and spaces are refused, and at most six of them, which keeps atoi
        // within the range of int.
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        *value = std::atoi(digits.c_str());
        return true;
    };
    // The outputs may be set even when the result is false: "4:10" stores 4 before the range test
    // refuses it. Use them only after true.
    return number(text.substr(0, colon), size) && number(text.substr(colon + 1), count) && *size >= 5 &&
           *size <= 15 && *count <= 100000;
}

// Levels 1 and 2 of the game: the two candidates with the fewest lines, easiest first.
std::vector<std::size_t> PickTutorials(const std::vector<LevelGenerator::Level>& levels) {
    // Sorts indexes and not levels, so that main can take the chosen ones out of its list. With
    // fewer than two levels it returns what there is.
    std::vector<std::size_t> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto la = levels[a].stage.lines.size();
        const auto lb = levels[b].stage.lines.size();
        return la != lb ? la < lb : levels[a].effort < levels[b].effort;
    });
    order.resize(std::min<std::size_t>(2, order.size()));
    return order;
}

std::string Key(const Stage& stage) {
    std::vector<std::vector<std::int32_t>> lines;
    for (const auto& l : stage.lines) {
        auto cells = l.line;
        if (cells.front() > cells.back()) {
            std::reverse(cells.begin(), cells.end());
        }
        lines.push_back(cells);
    }
    std::sort(lines.begin(), lines.end());
    std::string key;
    for (const auto& l : lines) {
        for (auto c : l) {
            key += std::to_string(c) + ",";
        }
        key += ";";
    }
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 1;
    std::string out = "assets/Resources/Stage";
    unsigned jobs = std::max(1U, std::thread::hardware_concurrency());
    int maxLines = 24;
    // 0 stands for "not given" and leaves the generator's own default in place; the options
    // themselves accept nothing below 3.
    int minPiece = 0;
    int maxPiece = 0;
    std::map<int, int> counts = {{5, 150},  {6, 200},  {7, 250},  {8, 250},  {9, 250}, {10, 250},
                                 {11, 250}, {12, 200}, {13, 200}, {14, 150}, {15, 150}};
    std::vector<std::string> countTexts;
    CLI::App app{"Writes one level pack per board size (stage_X_<size>.txt), every level with one solution.",
                 "level-generator"};
    app.add_option("--seed", seed, "seed of every random choice (same seed, same packs)")
        ->transform(ToolCommandLine::Decimal(false));
    app.add_option("--out", out, "folder of the packs");
    app.add_option("--jobs", jobs, "threads (default: every core)")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::PositiveNumber);
    app.add_option("--max-lines", maxLines, "most lines a level may keep (the palette's size)")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::Range(1, 1000));
    app.add_option("--min-piece", minPiece, "shortest path of the first cover")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::Range(3, 1000));
    app.add_option("--max-piece", maxPiece, "longest path of the first cover")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::Range(3, 1000));
    app.add_option("--count", countTexts, "levels of one board size, SIZE:COUNT (repeatable; default: the classic set)")
        ->check(CLI::Validator(
            [](std::string& text) {
                int size = 0;
                int count = 0;
                // CLI11 takes an empty string as valid and any other text as the error to show.
                return ParseCount(text, &size, &count) ? std::string()
                                                       : "\"" + text + "\" is not SIZE:COUNT with a size from 5 to 15";
            },
            "SIZE:COUNT"));
    if (auto status = ToolCommandLine::Parse(app, argc, argv)) {
        return *status;
    }
    if (!countTexts.empty()) {
        // A single --count replaces the whole default set, not just its own size. When a size is
        // repeated, the last count wins.
        counts.clear();
        for (const auto& text : countTexts) {
            int size = 0;
            int count = 0;
            (void)ParseCount(text, &size, &count);
            counts[size] = count;
        }
    }

    std::error_code ec;
    // A folder that already exists is no error. Done before the search, so an unusable folder ends
    // the run before the long work starts.
    std::filesystem::create_directories(out, ec);
    if (ec || !std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "level-generator: cannot create the folder %s\n", out.c_str());
        return 1;
    }

    // Spare candidates per size cover duplicates and failed seeds. Small boards repeat
    // themselves (many seeds give the same level), so they get many more; 5x5 gets a
    // few extra so that the two gentlest can become the tutorial levels.
    std::vector<Task> tasks;
    for (const auto& [size, count] : counts) {
        const int spare = size <= 7 ? 3 * count : count / 20 + 4;
        // For example, 150 levels of 5x5 give 150 + 450 + 60 = 660 candidates, and 250 of 8x8 give
        // 250 + 12 + 4 = 266.
        const int candidates = count + spare + (size == 5 ? 60 : 0);
        for (int i = 0; i < candidates; ++i) {
            tasks.push_back({size, i, std::nullopt});
        }
    }
    // Large boards first, so that the slowest levels do not trail at the end.
    std::vector<std::size_t> order(tasks.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Only the order of work is sorted. `tasks` keeps its own order, and the packs are picked from
    // that, so neither this sort nor thread timing affects their content.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return tasks[a].size > tasks[b].size; });

    // Expected cost of a candidate, for the time left: it grows about as the sixth
    // power of the board size (a 15x15 level costs some 700 times a 5x5 one).
    auto cost = [](int size) { return std::pow(static_cast<double>(size), 6.0); };
    double totalCost = 0;
    for (const auto& task : tasks) {
        totalCost += cost(task.size);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<long long> done{0};
    std::mutex costMutex;
    double doneCost = 0;
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < jobs; ++w) {
        workers.emplace_back([&] {
            while (true) {
                // Each position is handed out once, so a task is written by one thread only.
                // `tasks` and `order` must not change size while the threads run.
                const std::size_t k = next.fetch_add(1);
                if (k >= order.size()) {
                    return;
                }
                Task& task = tasks[order[k]];
                LevelGenerator::Options options;
                options.boardSize = task.size;
                options.maxLines = maxLines;
                if (minPiece > 0) {
                    options.minPiece = minPiece;
                }
                if (maxPiece > 0) {
                    // A given maximum below the minimum is raised to it: 20 and 10 give 20 and 20.
                    options.maxPiece = std::max(maxPiece, options.minPiece);
                }
                // The seed depends on the user's seed, the size and the index, never on the
                // thread, so any number of jobs gives the same packs. The factor is larger than
                // any index, so no two tasks share an input: size 5 and index 2 give 5000017.
                options.seed = Mix(seed ^ Mix(static_cast<std::uint64_t>(task.size) * 1000003ULL +
                                              static_cast<std::uint64_t>(task.index)));
                task.level = LevelGenerator::Generate(options);
                {
                    // The main thread reads this sum while workers add to it, and adding to a
                    // plain double is not atomic.
                    const std::lock_guard<std::mutex> lock(costMutex);
                    doneCost += cost(task.size);
                }
                // Raised last, when the level is stored, and also for a candidate that failed;
                // otherwise the waiting loop below would never end.
                done.fetch_add(1);
            }
        });
    }
    ProgressBar bar("levels", static_cast<long long>(tasks.size()));
    // Drawing stays in the main thread because the bar is not made for several. With no tasks the
    // loop is skipped, so a total cost of 0 is never divided by.
    while (done.load() < static_cast<long long>(tasks.size())) {
        double share = 0;
        {
            const std::lock_guard<std::mutex> lock(costMutex);
            share = doneCost / totalCost;
        }
        bar.Update(done.load(), share);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // After the joins every result is visible here, and the rest runs in one thread without locks.
    for (auto& t : workers) {
        t.join();
    }
    bar.Finish(done.load());

    int status = 0;
    for (const auto& [size, count] : counts) {
        std::vector<LevelGenerator::Level> levels;
        std::set<std::string> seen;
        for (auto& task : tasks) {
            // The key is inserted only after the size and the result are checked, so levels of
            // other sizes cannot block one. Of equal levels, the first in task order is kept.
            if (task.size == size && task.level && seen.insert(Key(task.level->stage)).second) {
                levels.push_back(*task.level);
            }
        }
        std::vector<LevelGenerator::Level> chosen;
        if (size == 5) {
            const auto tutorials = PickTutorials(levels);
            // The tutorial levels are taken out here so that they do not appear a second time
            // further on.
            std::vector<LevelGenerator::Level> rest;
            for (std::size_t i = 0; i < levels.size(); ++i) {
                if (std::find(tutorials.begin(), tutorials.end(), i) == tutorials.end()) {
                    rest.push_back(levels[i]);
                }
            }
            for (std::size_t t : tutorials) {
                chosen.push_back(levels[t]);
            }
            levels = std::move(rest);
        }
        // A size that falls short is skipped before its file is opened, so a pack already there
        // stays untouched. The other sizes are still written, and the exit status tells of the
        // gap.
        if (static_cast<int>(levels.size() + chosen.size()) < count) {
            std::fprintf(stderr, "level-generator: only %zu levels of size %d came out, %d are needed\n",
                         levels.size() + chosen.size(), size, count);
            status = 1;
            continue;
        }
        levels.resize(static_cast<std::size_t>(count) - chosen.size());
        // Harder as the level number rises: solver effort, then fewer (longer) lines.
        std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
            if (a.effort != b.effort) {
                return a.effort < b.effort;
            }
            return a.stage.lines.size() > b.stage.lines.size();
        });
        // The tutorials stay in front whatever their effort, so in the 5x5 pack the rise in effort
        // is only sure from the third level on.
        chosen.insert(chosen.end(), levels.begin(), levels.end());
        const std::string path = out + "/stage_X_" + std::to_string(size) + ".txt";
        // Binary mode keeps each line end a single '\n' on every platform.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file) {
            std::fprintf(stderr, "level-generator: cannot write %s\n", path.c_str());
            // Ends the whole run; packs of smaller sizes written before remain.
            return 1;
        }
        std::size_t maxLinesSeen = 0;
        std::size_t minLinesSeen = 1000;
        // -1 means no level seen yet, since 0 is a possible effort.
        long long minEffort = -1;
        long long maxEffort = 0;
        for (const auto& level : chosen) {
            file << PackLine::Format(level.stage, level.effort,
                                     static_cast<long long>(level.stage.hiddenSpots.size()))
                 << '\n';
            maxLinesSeen = std::max(maxLinesSeen, level.stage.lines.size());
            minLinesSeen = std::min(minLinesSeen, level.stage.lines.size());
            minEffort = minEffort < 0 ? level.effort : std::min<long long>(minEffort, level.effort);
            maxEffort = std::max<long long>(maxEffort, level.effort);
        }
        std::fprintf(stderr, "size %d: %zu levels, lines %zu to %zu, effort %lld to %lld\n", size,
                     chosen.size(), minLinesSeen, maxLinesSeen, minEffort, maxEffort);
    }
    return status;
}
