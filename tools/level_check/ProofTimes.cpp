/*
 * Stores one entry per level as it comes and does the grouping, sorting and median only when the
 * table is printed.
 */
#include "ProofTimes.h"

#include <algorithm>
#include <ctime>
#include <map>

void ProofTimes::Add(int boardSize, double seconds, const std::string& path) {
    entries_.push_back({boardSize, seconds, path});
}

void ProofTimes::Print(std::FILE* out) const {
    // The map yields the rows in ascending board size. The pointers refer into entries_, which
    // must not grow while they are in use.
    std::map<int, std::vector<const Entry*>> bySize;
    for (const Entry& e : entries_) {
        bySize[e.boardSize].push_back(&e);
    }
    std::fprintf(out, "%-7s %6s %10s %10s  %s\n", "size", "levels", "median s", "worst s", "worst file");
    for (auto& [size, list] : bySize) {
        std::sort(list.begin(), list.end(), [](const Entry* a, const Entry* b) { return a->seconds < b->seconds; });
        // Times 1, 2, 4 and 9 give (2 + 4) / 2 = 3. A size enters the map only with an entry, so
        // no list is empty here.
        const double median = list.size() % 2 == 1
                                  ? list[list.size() / 2]->seconds
                                  : (list[list.size() / 2 - 1]->seconds + list[list.size() / 2]->seconds) / 2;
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::fprintf(out, "%-7s %6zu %10.3f %10.3f  %s\n", name.c_str(), list.size(), median, list.back()->seconds,
                     list.back()->path.c_str());
    }
}

double ProofTimes::ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
