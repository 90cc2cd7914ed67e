/*
 * Turns the command line into an AppOptions with CLI11. Parse binds the options to a local object,
 * lets the library check each value alone, then applies the rules that span several options and
 * derives the remaining fields. A refused command line fills *message and *exitCode and returns
 * none; an accepted one leaves both untouched, so a caller may read them only after none.
 */
#include "app/AppOptions.h"

#include <CLI/CLI.hpp>

#include "app/TournamentSetup.h"
#include "player/Define.h"

std::optional<AppOptions> AppOptions::Parse(int argc, const char* const* argv, std::string* message,
                                            int* exitCode) {
    // CLI11 writes through references to o and the locals below, so they must live until cli.parse
    // is done; an absent option keeps its default.
    AppOptions o;
    std::string mode = "classic";
    CLI::App cli{"Quillmere: link the stars of each colour through the hex cells."};
    // The range starts at 1, so a level of 0 can only mean that the option was absent; the
    // tournament check below relies on that.
    cli.add_option("--level", o.level, "first classic level")
        ->check(CLI::Range(1, static_cast<int>(Define::STAGE_MAX)));
    cli.add_option("--level-file", o.levelFile, "play this level file instead of the classic levels");
    cli.add_option("--mode", mode, "classic or tournament")->check(CLI::IsMember({"classic", "tournament"}));
    cli.add_option("--screenshot", o.screenshot,
                   "write the last frame to this PNG file (offscreen unless --window)");
    cli.add_option("--frames", o.frames, "stop after this many frames")->check(CLI::NonNegativeNumber);
    cli.add_option("--input", o.input,
                   "input script: tap/back/away/type/state/wait/solve and press/move/release commands");
    cli.add_flag("--headless", o.headless,
                 "no display and no sound device, on the virtual clock, with fresh in-memory preferences; "
                 "needs --input or --frames");
    std::uint64_t seed = 0;
    auto* seedOption = cli.add_option("--seed", seed, "seed of the random numbers (same seed, same run)");
    cli.add_flag("--ad-free", o.adFree, "show no house ads (the ad policy still runs and logs)");
    auto* serverOption = cli.add_option(
        "--server", o.serverUrl,
        "the score server's base address (default http://127.0.0.1:8080; stored for later runs)");
    cli.add_option("--http-timeout", o.httpTimeoutMs, "milliseconds a score-server request may take in all")
        ->check(CLI::Range(1L, 600000L));
    cli.add_option("--connect-timeout", o.httpConnectTimeoutMs,
                   "milliseconds a score-server connection may take to open")
        ->check(CLI::Range(1L, 600000L));
    cli.add_option("--data-dir", o.dataDir,
                   "keep the preferences and logs in this folder (a headless run then keeps them too)");
    cli.add_flag("--autoplay", o.autoplay, "solve every level through the input path, level after level");
    cli.add_flag("--profile", o.profile, "print frame times, memory and the time to the first frame");
    cli.add_flag("--window", o.window, "with --screenshot: draw in a real window");
    cli.add_flag("--software", o.software, "use the software renderer");
    cli.add_option("--language", o.language, "play in this language (en, de, ko); stored for later runs");
    cli.add_option("--width", o.width, "window width")->check(CLI::Range(180, 8192));
    cli.add_option("--height", o.height, "window height")->check(CLI::Range(240, 8192));
    cli.add_option("--scale", o.scale, "device pixels per window pixel when offscreen (2 for high-DPI shots)")
        ->check(CLI::Range(0.25F, 4.0F));
    try {
        // CLI11 throws for --help too, with exit code 0, hence the two kinds of message in the
        // catch.
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        *exitCode = e.get_exit_code();
        *message = e.get_exit_code() == 0 ? cli.help() : std::string(e.what());
        return std::nullopt;
    }
    o.tournament = mode == "tournament";
    if (o.tournament && (o.level > 0 || !o.levelFile.empty())) {
        *exitCode = 2;
        *message = "--mode tournament opens the tournament lobby: leave out --level and --level-file";
        return std::nullopt;
    }
    o.serverGiven = serverOption->count() > 0;
    // The default address goes through this check as well. Trailing slashes are cut afterwards, so
    // that a path such as "/remote_config" can be appended without doubling the slash.
    if (!TournamentSetup::IsServerUrl(o.serverUrl)) {
        *exitCode = 2;
        *message = "--server needs an http:// or https:// address";
        return std::nullopt;
    }
    while (o.serverUrl.ends_with('/')) o.serverUrl.pop_back();
    if (o.headless && o.window) {
        *exitCode = 2;
        *message = "--headless draws no window: leave out --window";
        return std::nullopt;
    }
    // Zero frames means no limit, so a script, a frame count or autoplay has to drive a run that
    // has no window to close.
    if (o.headless && o.input.empty() && o.frames == 0 && !o.autoplay) {
        *exitCode = 2;
        *message = "--headless needs --input FILE or --frames N (it would never end)";
        return std::nullopt;
    }
    // The count tells a typed --seed 0 from no seed at all. Without the option a headless run gets
    // 1 and a windowed run stays empty.
    if (seedOption->count() > 0) o.seed = seed;
    else if (o.headless) o.seed = 1;
    // Any one of these modes is enough; --frames alone in a window keeps the real clock.
    o.virtualClock = o.headless || !o.screenshot.empty() || !o.input.empty() || o.autoplay || o.profile;
    return o;
}
