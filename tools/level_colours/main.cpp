// level-colours: orders the lines of level files (or of every "stage_<n>.json" of a
// folder) so that touching lines get colours far apart for every player, and rewrites
// the files. Every input is read and checked first: when any is not a valid level, has
// more lines than the palette has colours, or the palette cannot be read, nothing is
// written (exit status 1). Each file is replaced through a temporary file and a rename,
// so none is ever half written. Exit status 2 on bad usage.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ColourPlacement.h"
#include "PaletteFile.h"
#include "StageCheck.h"
#include "ToolCommandLine.h"
#include "board/StageFile.h"

namespace fs = std::filesystem;

namespace {

// One input file on its way through the run. Load fills either `error` or `stage` and `lineEnd`;
// `placed`, `before` and `after` are set only while `error` is empty, so nothing may use them
// before that test.
struct Item {
    explicit Item(std::string p) : path(std::move(p)) {}
    std::string path;
    Stage stage;
    bool lineEnd = false;
    std::string error;
    Stage placed;
    double before = 0;
    double after = 0;
};

bool IsLevelFileName(const std::string& name) {
    // The length test asks for at least one character between the 6 of "stage_" and the 5 of
    // ".json": "stage_7.json" has 12 and passes, "stage_.json" has 11 and fails.
    return name.rfind("stage_", 0) == 0 && name.size() > 11 && name.compare(name.size() - 5, 5, ".json") == 0;
}

// Reads and checks one level; an error text names what is wrong.
void Load(Item& item, int paletteSize) {
    std::string error;
    const auto text = StageFile::ReadText(item.path, &error);
    if (!text) {
        item.error = error;
        return;
    }
    auto stage = StageFile::Parse(*text, &error);
    if (!stage) {
        item.error = "not a level file: " + error;
        return;
    }
    StageCheck::Options options;
    // With the palette size as the limit, a level with more lines than colours is refused here,
    // before a placement is tried.
    options.paletteColours = paletteSize;
    options.uniqueness = false;
    const auto faults = StageCheck::ShapeFaults(*stage, options);
    if (!faults.empty()) {
        item.error = "not a valid level: " + faults.front();
        return;
    }
    // Stored only after every check, so a refused item keeps its empty stage. The final newline is
    // remembered because the level is written anew from the stage, and main puts the newline back
    // only where there was one.
    item.stage = std::move(*stage);
    item.lineEnd = !text->empty() && text->back() == '\n';
}

// Writes the file through a temporary file in the same folder and a rename.
std::string Replace(const std::string& path, const std::string& text) {
    const fs::path target(path);
    // The rename can replace the target in one step only within one file system, hence the same
    // folder. "stage_7.json" goes through ".stage_7.json.colours-tmp", a name that IsLevelFileName
    // does not match, so a leftover is not taken for a level.
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".colours-tmp");
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return "cannot write " + temporary.string();
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing flushes the buffered bytes, so a full disk may show only here. The close also runs
    // after a failed write, so the file is no longer open when it is removed.
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (!written || !closed) {
        fs::remove(temporary, ec);
        return "cannot write " + temporary.string();
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return "cannot replace " + path + ": " + ec.message();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 1;
    std::string paletteFile = "assets/Resources/QeSingleton/SpritePool.json";
    unsigned jobs = std::max(1U, std::thread::hardware_concurrency());
    bool dryRun = false;
    std::vector<std::string> inputs;
    CLI::App app{"Orders the lines of level files so that touching lines get colours far apart under normal "
                 "vision and simulated protanopia, deuteranopia and tritanopia (CIEDE2000).",
                 "level-colours"};
    app.add_option("--seed", seed, "seed of the search (same seed and levels, same files)")
        ->transform(ToolCommandLine::Decimal(false));
    app.add_option("--palette", paletteFile, "template with the \"cellColor\" list")
        ->capture_default_str();
    app.add_option("--jobs", jobs, "threads (default: every core)")
        ->transform(ToolCommandLine::Decimal(false))
        ->check(CLI::PositiveNumber);
    app.add_flag("--dry-run", dryRun, "report the distances, write nothing");
    app.add_option("FILE_OR_FOLDER", inputs, "level files and folders of level files")->required();
    if (auto status = ToolCommandLine::Parse(app, argc, argv)) {
        return *status;
    }

    std::string error;
    // The palette comes before the levels because Load needs its size to check them.
    const auto palette = PaletteFile::Read(paletteFile, &error);
    if (!palette) {
        std::fprintf(stderr, "level-colours: %s\n", error.c_str());
        return 1;
    }
    std::vector<Item> items;
    for (const auto& input : inputs) {
        std::error_code ec;
        // Whatever is not a folder, a path that does not exist included, becomes an item, and Load
        // reports it if it cannot be read.
        if (!fs::is_directory(input, ec)) {
            items.emplace_back(input);
            continue;
        }
        std::vector<std::string> paths;
        // When the folder cannot be opened, the iterator starts at its end: the loop does nothing
        // and the test of `ec` below ends the run.
        for (const auto& entry : fs::directory_iterator(input, ec)) {
            if (IsLevelFileName(entry.path().filename().string())) {
                paths.push_back(entry.path().string());
            }
        }
        if (ec) {
            std::fprintf(stderr, "level-colours: %s: cannot be read\n", input.c_str());
            return 1;
        }
        // Folder order is unspecified. Sorting fixes the order of messages and writes; it is text
        // order, so "stage_10.json" comes before "stage_2.json".
        std::sort(paths.begin(), paths.end());
        for (auto& path : paths) {
            items.emplace_back(std::move(path));
        }
    }

    const ColourPlacement placement(*palette);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    // No more threads than files, but at least one: 8 jobs and 3 files start 3 threads.
    for (unsigned w = 0; w < std::min<std::size_t>(jobs, std::max<std::size_t>(1, items.size())); ++w) {
        workers.emplace_back([&] {
            // The shared counter hands each index to one thread, so no two threads touch the same
            // item. `items` must not grow while the threads run, as that would move the items
            // under them.
            for (std::size_t k = next.fetch_add(1); k < items.size(); k = next.fetch_add(1)) {
                Item& item = items[k];
                Load(item, placement.PaletteSize());
                if (item.error.empty()) {
                    item.placed = placement.Place(item.stage, seed);
                    item.before = placement.SmallestTouchingDistance(item.stage);
                    item.after = placement.SmallestTouchingDistance(item.placed);
                }
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    std::size_t failed = 0;
    // Every refused file is reported before the run ends, and no file has been touched up to this
    // point.
    for (const auto& item : items) {
        if (!item.error.empty()) {
            std::fprintf(stderr, "level-colours: %s: %s\n", item.path.c_str(), item.error.c_str());
            ++failed;
        }
    }
    if (failed > 0) {
        std::fprintf(stderr, "level-colours: %zu of %zu files refused; nothing written\n", failed, items.size());
        return 1;
    }

    std::size_t changed = 0;
    double worstBefore = 1e9;
    double worstAfter = 1e9;
    std::string worstFile;
    for (const auto& item : items) {
        worstBefore = std::min(worstBefore, item.before);
        // Strictly less, so the first of several equally bad files is the one named. The name goes
        // with the distance after placing; the smallest distance before may belong to another
        // file.
        if (item.after < worstAfter) {
            worstAfter = item.after;
            worstFile = item.path;
        }
        // A level whose order did not change is not written, so its file stays as it was,
        // formatting included.
        if (item.placed == item.stage || dryRun) {
            continue;
        }
        const std::string problem = Replace(item.path, StageFile::Write(item.placed) + (item.lineEnd ? "\n" : ""));
        if (!problem.empty()) {
            std::fprintf(stderr, "level-colours: %s\n", problem.c_str());
            // Stops at the first failed write. Files replaced earlier in this loop keep their new
            // content.
            return 1;
        }
        ++changed;
    }
    std::printf("level-colours: %zu files, %zu rewritten%s; smallest distance between touching lines %.1f before, "
                "%.1f after (%s)\n",
                items.size(), changed, dryRun ? " (dry run)" : "", worstBefore, worstAfter, worstFile.c_str());
    return 0;
}
