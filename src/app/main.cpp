/*
 * Parses the command line, then either prints the parser's message and exits or runs the game.
 */
#include <chrono>
#include <cstdio>
#include <string>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"

// The desktop game. `quillmere --help` lists the options.
int main(int argc, char** argv) {
    // Taken before parsing, so time measured from it includes the parsing.
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    int exitCode = 0;
    auto options = AppOptions::Parse(argc, argv, &message, &exitCode);
    if (!options) {
        std::fputs(message.c_str(), exitCode == 0 ? stdout : stderr);
        std::fputc('\n', exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    DesktopApp app(std::move(*options), start);
    return app.Run();
}
