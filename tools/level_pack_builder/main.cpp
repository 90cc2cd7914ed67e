// StageBuilder [--root DIR] [--seed N] [COMMAND]: runs one level-pack command
// (Randomize when none is given). Errors are one line on standard error with exit
// status 1; bad usage exits with 2.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "StageBuilder.h"

namespace {

int Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "StageBuilder: %s\nusage: StageBuilder [--root DIR] [--seed N] "
                 "[BuildStageAll|BuildStageBySize|BuildStageAllSorted|BuildStageJson|Randomize]\n",
                 problem.c_str());
    return 2;
}

bool ParseSeed(const std::string& text, std::uint64_t* seed) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) {
        return false;
    }
    *seed = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = ".";
    std::string command = "Randomize";
    bool haveSeed = false;
    bool haveCommand = false;
    std::uint64_t seed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" || arg == "--seed") {
            if (i + 1 >= argc) {
                return Usage(arg + " needs a value");
            }
            const std::string value = argv[++i];
            if (arg == "--root") {
                root = value;
            } else if (!ParseSeed(value, &seed)) {
                return Usage("--seed needs a non-negative integer, not \"" + value + "\"");
            } else {
                haveSeed = true;
            }
        } else if (haveCommand) {
            return Usage("more than one command given");
        } else {
            command = arg;
            haveCommand = true;
        }
    }
    std::unique_ptr<platform::SeededRandom> random = haveSeed ? std::make_unique<platform::SeededRandom>(seed)
                                                              : std::make_unique<platform::SeededRandom>();
    StageBuilder builder(root, *random);
    std::string error;
    if (command == "BuildStageAll") {
        error = builder.BuildStageAll();
    } else if (command == "BuildStageBySize") {
        error = builder.BuildStageBySize();
    } else if (command == "BuildStageAllSorted") {
        error = builder.BuildStageAllSorted();
    } else if (command == "BuildStageJson") {
        error = builder.BuildStageJson();
    } else if (command == "Randomize") {
        error = builder.Randomize();
    } else {
        return Usage("unknown command \"" + command + "\"");
    }
    if (!error.empty()) {
        std::fprintf(stderr, "StageBuilder %s: %s\n", command.c_str(), error.c_str());
        return 1;
    }
    std::printf("StageBuilder %s: %d files written\n", command.c_str(), builder.FilesWritten());
    return 0;
}
