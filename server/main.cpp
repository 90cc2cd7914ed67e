// quillmere-server: the tournament score server, and its admin command.
#include <pthread.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <thread>
#include <vector>

#include "app/AdminCommand.h"
#include "app/ServerApp.h"
#include "app/ServerSettings.h"
#include "db/Database.h"

namespace {

// Runs the server until it is stopped and returns the exit code: 0 after a stop, 1 when Start
// throws.
int Serve(ServerSettings settings) {
    // Signals go to one waiting thread, which starts the graceful stop.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // The mask must be set before other threads start, because a new thread inherits it. A thread
    // with SIGTERM unblocked could receive it, and the default action would end the process
    // without a graceful stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    SystemClock clock;
    ServerApp app(std::move(settings), clock);
    try {
        app.Start();
    } catch (const std::exception& error) {
        spdlog::critical("cannot start: {}", error.what());
        return 1;
    }
    // Started only after Start succeeds, since leaving the function with a joinable std::thread
    // would terminate the process. A signal that came during Start stays pending and is picked up
    // by sigwait.
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        spdlog::info("signal {} received, stopping after in-flight requests", received);
        app.Stop();
    });
    app.WaitUntilStopped();
    app.Stop();
    // The waiter is still in sigwait when Stop came from elsewhere; wake it.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // The waiter uses `signals` and `app` by reference, so it must end before they go out of
    // scope. If pthread_kill woke it, it first logs the signal and calls Stop itself.
    waiter.join();
    return 0;
}

}  // namespace

// Parses the command line, merges the settings and then prints them, runs one admin command or
// serves. A settings file that fails to load gives exit code 2, an exception in an admin command
// 1.
int main(int argc, char** argv) {
    CLI::App cli{"quillmere-server: the Quillmere tournament score server"};
    cli.require_subcommand(0, 1);
    // An empty string means the option was not given, so the merge below leaves that setting
    // alone.
    std::string settingsFile;
    std::string listen;
    std::string db;
    std::string logLevel;
    std::string ranks;
    std::vector<std::string> ranksReplicas;
    bool printSettings = false;
    cli.add_option("--settings", settingsFile, "settings file (JSON); command-line options override it");
    cli.add_option("--listen", listen, "address to serve on, HOST:PORT (default 127.0.0.1:8080)");
    cli.add_option("--db", db, "database: sqlite:PATH (default sqlite:quillmere.db) or postgresql://...");
    cli.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off");
    cli.add_option("--ranks", ranks, "where the ranks live: memory (default) or redis://HOST:PORT[/DB]");
    cli.add_option("--ranks-replica", ranksReplicas,
                   "a read replica of that Redis, redis://HOST:PORT[/DB]; repeat for several")
        ->take_all()
        ->allow_extra_args(false);
    cli.add_flag("--print-settings", printSettings, "print the effective settings as JSON and exit");

    CLI::App* admin = cli.add_subcommand("admin", "operator commands; safe while the server runs");
    admin->require_subcommand(1);
    CLI::App* list = admin->add_subcommand("list-tournaments", "list every tournament with its counts");
    // The three commands that take an ID can share this variable because just one admin subcommand
    // is accepted per run.
    std::int32_t userId = 0;
    std::string newName;
    bool unhide = false;
    CLI::App* show =
        admin->add_subcommand("show-player", "show a player's row, devices, entries and rewards");
    show->add_option("ID", userId, "userId")->required();
    CLI::App* end = admin->add_subcommand("end-tournament", "end the running tournament now");
    CLI::App* rename = admin->add_subcommand("rename-player", "give a player a new name");
    rename->add_option("ID", userId, "userId")->required();
    rename->add_option("NAME", newName, "the new name")->required();
    CLI::App* hide = admin->add_subcommand("hide-player", "take a player off every leaderboard");
    hide->add_option("ID", userId, "userId")->required();
    hide->add_flag("--undo", unhide, "show the player again");
    // --db and --settings are accepted after "admin" too.
    admin->add_option("--db", db, "database URL");
    admin->add_option("--settings", settingsFile, "settings file (for its db)");

    // The macro returns from main by itself on a parse error or a help request.
    CLI11_PARSE(cli, argc, argv);

    ServerSettings settings;
    try {
        // The file is loaded before the options are applied, so with both a `listen` in the file
        // and --listen, the option wins.
        if (!settingsFile.empty()) settings.LoadFile(settingsFile);
    } catch (const std::exception& error) {
        std::cerr << "quillmere-server: " << error.what() << "\n";
        return 2;
    }
    if (!listen.empty()) settings.listen = listen;
    if (!db.empty()) settings.db = db;
    if (!logLevel.empty()) settings.logLevel = logLevel;
    if (!ranks.empty()) settings.ranks = ranks;
    if (!ranksReplicas.empty()) settings.ranksReplicas = ranksReplicas;
    spdlog::set_level(spdlog::level::from_str(settings.logLevel));
    spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %v");

    // Placed after the merge to show the effective values, and ahead of the admin branch, so with
    // this flag no admin command runs.
    if (printSettings) {
        std::cout << settings.ToJson().dump(2) << "\n";
        return 0;
    }

    if (admin->parsed()) {
        try {
            auto database = Database::Open(settings.db);
            SystemClock clock;
            AdminCommand command(*database, clock, std::cout, std::cerr);
            if (list->parsed()) return command.ListTournaments();
            if (show->parsed()) return command.ShowPlayer(userId);
            if (end->parsed()) return command.EndTournament();
            if (rename->parsed()) return command.RenamePlayer(userId, newName);
            // The second argument is the wanted hidden state: --undo passes false.
            if (hide->parsed()) return command.HidePlayer(userId, !unhide);
        } catch (const std::exception& error) {
            std::cerr << "quillmere-server admin: " << error.what() << "\n";
            return 1;
        }
        // require_subcommand(1) has already demanded a subcommand, so this is reached only if one
        // is added without a branch above.
        return 2;
    }
    return Serve(std::move(settings));
}
