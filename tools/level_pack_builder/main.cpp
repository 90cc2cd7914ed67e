// StageBuilder [--root DIR] [--seed N] [COMMAND]: runs one level-pack command
// (Randomize when none is given). Errors are one line on standard error with exit
// status 1; bad usage exits with 2.

#include <cstdio>
#include <memory>
#include <string>

#include "StageBuilder.h"
#include "ToolCommandLine.h"

int main(int argc, char** argv) {
    std::string root = ".";
    // Stays in force when no COMMAND is given, so it has to be one of the names in the IsMember
    // list below.
    std::string command = "Randomize";
    std::uint64_t seed = 0;
    CLI::App app{"The level author's tool over the level packs and level files of a project tree.",
                 "StageBuilder"};
    app.add_option("--root", root, "project root (default: the current folder)");
    CLI::Option* seedOption = app.add_option("--seed", seed, "seed of Randomize, for a repeatable order")
                                   ->transform(ToolCommandLine::Decimal(false));
    app.add_option("COMMAND", command, "the command (default: Randomize)")
        ->check(CLI::IsMember(
            {"BuildStageAll", "BuildStageBySize", "BuildStageAllSorted", "BuildStageJson", "Randomize"}));
    // A returned status ends the program here, before any builder exists or any file is touched.
    if (auto status = ToolCommandLine::Parse(app, argc, argv)) {
        return *status;
    }
    // The choice depends on whether the option was given, not on its value, so "--seed 0" still
    // counts as a fixed seed. The pointer lets either constructor be picked at run time, and its
    // object is declared before the builder that refers to it, so it is destroyed after it.
    std::unique_ptr<platform::SeededRandom> random = seedOption->count() > 0
                                                         ? std::make_unique<platform::SeededRandom>(seed)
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
    } else {
        error = builder.Randomize();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "StageBuilder %s: %s\n", command.c_str(), error.c_str());
        return 1;
    }
    std::printf("StageBuilder %s: %d files written\n", command.c_str(), builder.FilesWritten());
    return 0;
}
