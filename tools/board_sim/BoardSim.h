#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Stage.h"

// The scripted headless player behind `board-sim`: builds a board from one level in a
// headless world, reads commands line by line and writes one JSON object per line for
// every board event, every effect played, every hint result and every state query.
namespace boardsim {

enum class Mode { Classic, Tournament };

struct Options {
    std::string levelFile;
    Mode mode = Mode::Classic;
    std::optional<std::int32_t> hints;  // stored hint count to set first
    std::uint64_t seed = 1;             // random source of the hints
};

// Parses the command line (without the program name) with CLI11. Returns none when the
// session should not run: for --help (*error holds the help, *exitCode 0) and for bad
// usage (*error holds the problem and the usage, *exitCode 2).
[[nodiscard]] std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string* error,
                                                    int* exitCode = nullptr);

// Runs a session: reads the level, builds the board (0.05 s of virtual time), then
// executes `in` until its end, writing to `out`. Returns the exit status: 0, or 2 with
// a one-line message on `err` when the level file is missing, unreadable or not a
// level the game plays (StageFile::LoadFile).
int Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace boardsim
