#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of the desktop game.
struct AppOptions {
    int level = 0;            // start on this classic level (1..2300); 0: the door
    std::string levelFile;    // play this level file instead (repeats after a clear)
    bool tournament = false;  // --mode tournament: start in the tournament lobby
    std::string screenshot;   // write the last frame here as PNG
    int frames = 0;           // stop after this many frames (0: run until closed)
    std::string input;        // input script driving the real input path
    bool autoplay = false;    // solve every level through the input path, for ever
    bool profile = false;     // print frame times, memory and start-up time
    bool window = false;      // with --screenshot: draw in a real window anyway
    bool software = false;    // force the software renderer
    std::string language;     // switch to this language (en, de, ko), stored as the player's choice
    int width = 720;          // window size in window units
    int height = 1280;
    float scale = 1.0F;         // device pixels per window unit when offscreen
    bool headless = false;      // no display, no sound device, in-memory preferences
    std::optional<std::uint64_t> seed;  // random numbers from this seed (headless default: 1)
    bool adFree = false;                // no house ads drawn (the ad policy still runs and logs)
    std::string serverUrl = "http://127.0.0.1:8080";  // the score server (tournament, remote config)
    bool serverGiven = false;   // --server was on the command line (stored for later runs)
    long httpTimeoutMs = 10000;        // every request's whole time-out
    long httpConnectTimeoutMs = 5000;  // every request's connect time-out
    std::string dataDir;        // --data-dir: preferences and logs here (headless too: kept between runs)
    bool virtualClock = false;  // fixed 1/60 s frames, no waiting (set by the modes above)

    // Parses argv; on a bad command line returns none and puts the message (or the help
    // text, with *exitCode 0) in *message.
    [[nodiscard]] static std::optional<AppOptions> Parse(int argc, const char* const* argv,
                                                         std::string* message, int* exitCode);
};
