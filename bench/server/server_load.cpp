// Load generator for quillmere-server: seeds a database with players in the running
// tournament, then drives finish_tournament and get_leaderboard and prints requests/s
// and latency percentiles per endpoint. See docs/architecture/server-load.md.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpConnection.h"
#include "LoadDriver.h"
#include "LoadPopulation.h"
#include "LoadSeeder.h"

namespace {

// Wall-clock time, because it is compared with the tournament's dates in the database. Spans are
// measured with steady_clock instead, which a clock adjustment cannot move.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "http://host:port" -> host and port.
bool SplitUrl(const std::string& url, std::string& host, int& port) {
    std::string rest = url;
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    if (rest.rfind("http://", 0) == 0) rest = rest.substr(7);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    host = rest.substr(0, colon);
    // Text that is no number gives 0, which the check below refuses.
    port = std::atoi(rest.substr(colon + 1).c_str());
    return !host.empty() && port > 0;
}

// Empty items are dropped, so "leaderboard,,finish" gives two names. Spaces are kept as part of an
// item.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

}  // namespace

// Exit codes: 0 for success, 1 when the database or the wait for the server fails, 2 for a
// malformed address, 3 when a run had failed requests. Option errors end in CLI11_PARSE with that
// library's own codes.
int main(int argc, char** argv) {
    CLI::App app{"Load generator for quillmere-server"};
    // Exactly one subcommand is accepted, so whatever gets past the branches for the other three
    // below is `run`.
    app.require_subcommand(1);

    std::string db;
    // `seed` and `run` share these variables and so their defaults. Leaving an option out of both
    // commands therefore still describes the same population.
    std::int32_t players = 100000;
    std::uint32_t seed = 1;
    std::int32_t tournament = 0;
    auto* seedCmd =
        app.add_subcommand("seed", "Write players, devices and entries straight into the database");
    seedCmd->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
    seedCmd->add_option("--players", players, "Players to add to the running tournament");
    seedCmd->add_option("--seed", seed, "Population seed (the same for run)");
    seedCmd->add_option("--tournament", tournament, "Tournament id (default: the running one)");

    auto* tournamentCmd = app.add_subcommand("tournament", "Print the running tournament's id");
    tournamentCmd->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();

    std::string url = "http://127.0.0.1:8080";
    double timeout = 600;
    auto* readyCmd =
        app.add_subcommand("wait-ready", "Wait until GET /healthz answers 200; print the wait in ms");
    readyCmd->add_option("--url", url, "Server address");
    readyCmd->add_option("--timeout", timeout, "Seconds to wait at most");

    std::string scenarios = "leaderboard,finish";
    std::string concurrencies = "32";
    double seconds = 10;
    double warmup = 1;
    std::string label;
    bool header = false;
    auto* runCmd = app.add_subcommand("run", "Drive the server and print a figures table");
    runCmd->add_option("--url", url, "Server address");
    runCmd->add_option("--players", players, "Players seeded (as given to seed)");
    runCmd->add_option("--seed", seed, "Population seed (as given to seed)");
    runCmd->add_option("--tournament", tournament, "Tournament id")->required();
    runCmd->add_option("--scenarios", scenarios, "Comma list of leaderboard, finish, mixed (80/20)");
    runCmd->add_option("--concurrency", concurrencies, "Comma list of connection counts");
    runCmd->add_option("--seconds", seconds, "Measured seconds per scenario");
    runCmd->add_option("--warmup", warmup, "Uncounted seconds before each measurement");
    runCmd->add_option("--label", label, "First column of the table (e.g. the backend)");
    runCmd->add_flag("--header", header, "Print the table header first");

    CLI11_PARSE(app, argc, argv);

    if (seedCmd->parsed()) {
        const std::int64_t now = NowMs();
        std::string error;
        // 0 means no id was given. If the lookup also yields 0, `error` holds the reason, which
        // the next check prints.
        if (tournament == 0) tournament = LoadSeeder::RunningTournament(db, now, error);
        if (tournament == 0) {
            std::cerr << "server_load: " << error << "\n";
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        // The population is built within this call, so the printed time covers generating it as
        // well as writing it. `now` is the same moment that was used to find the tournament.
        error = LoadSeeder::Seed(db, LoadPopulation(players, seed), tournament, now);
        if (!error.empty()) {
            std::cerr << "server_load: seeding failed: " << error << "\n";
            return 1;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("seeded %d players into tournament %d in %.1f s\n", players, tournament, took);
        return 0;
    }
    if (tournamentCmd->parsed()) {
        std::string error;
        const std::int32_t id = LoadSeeder::RunningTournament(db, NowMs(), error);
        if (id == 0) {
            std::cerr << "server_load: " << error << "\n";
            return 1;
        }
        std::printf("%d\n", id);
        return 0;
    }

    // `seed` and `tournament` have returned by now; only the commands that talk to the server need
    // its address.
    std::string host;
    int port = 0;
    if (!SplitUrl(url, host, port)) {
        std::cerr << "server_load: --url must look like http://127.0.0.1:8080\n";
        return 2;
    }
    if (readyCmd->parsed()) {
        const auto start = std::chrono::steady_clock::now();
        while (true) {
            // Each try starts with a new connection, so nothing carries over from one that was
            // refused while the server was starting.
            HttpConnection connection(host, port);
            HttpConnection::Response response;
            if (connection.Get("/healthz", response) && response.status == 200) break;
            // Tested only after a failed try, so the server is asked at least once even with a
            // timeout of 0. A try in progress is not cut short by this limit.
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout) {
                std::cerr << "server_load: no healthy answer from " << url << " within " << timeout << " s\n";
                return 1;
            }
            // The pause also sets how fine the printed wait is: readiness may be noticed some 20
            // ms late.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        // Only the bare number goes to stdout, with errors on stderr, so a script can capture it
        // directly.
        std::printf("%lld\n", static_cast<long long>(
                                  std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
        return 0;
    }

    const LoadPopulation population(players, seed);
    LoadDriver driver(host, port, population, tournament);
    if (header) {
        std::printf("| %-22s | %-11s | %-17s | %4s | %9s | %8s | %7s | %7s | %7s | %6s |\n", "setup",
                    "scenario", "endpoint", "conn", "requests", "req/s", "p50 ms", "p99 ms", "max ms",
                    "failed");
        // Each run of dashes is two longer than its column's width, for the spaces beside the
        // cell: 24 dashes for the 22 characters of "setup".
        std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", "------------------------", "-------------",
                    "-------------------", "------", "-----------", "----------", "---------", "---------",
                    "---------", "--------");
    }
    int failures = 0;
    // Connection counts form the outer loop: "8,32" with "leaderboard,finish" runs both scenarios
    // at 8 connections, then both at 32.
    for (const std::string& concurrency : SplitList(concurrencies)) {
        for (const std::string& name : SplitList(scenarios)) {
            LoadDriver::Scenario scenario;
            scenario.name = name;
            // The share of finish requests: all for "finish", one in five for "mixed", and none
            // for other names, which is how "leaderboard" gets its 0.
            scenario.finishShare = name == "finish" ? 1.0 : name == "mixed" ? 0.2 : 0.0;
            scenario.concurrency = std::atoi(concurrency.c_str());
            scenario.seconds = seconds;
            scenario.warmupSeconds = warmup;
            for (LoadDriver::Figures& f : driver.Run(scenario)) {
                // The requests column includes failures but the rate does not: 900 good and 100
                // failed in 10 seconds show as 1000 requests at 90 a second.
                const auto total = f.ok + f.failed;
                std::printf(
                    "| %-22s | %-11s | %-17s | %4d | %9lld | %8.0f | %7.2f | %7.2f | %7.2f | %6lld |\n",
                    label.c_str(), name.c_str(), f.endpoint.c_str(), scenario.concurrency,
                    static_cast<long long>(total), static_cast<double>(f.ok) / f.seconds,
                    f.latency.PercentileMs(50), f.latency.PercentileMs(99), f.latency.PercentileMs(100),
                    static_cast<long long>(f.failed));
                if (f.failed > 0) {
                    // Counts table rows with a failure, not failed requests; it only decides the
                    // exit code.
                    ++failures;
                    std::fprintf(stderr, "server_load: %s %s first failure: %s\n", name.c_str(),
                                 f.endpoint.c_str(), f.firstFailure.c_str());
                }
            }
            // One connection per client is the expected number. More than that is reported on
            // stderr, apart from the table, and leaves the exit code alone.
            if (driver.LastConnects() > scenario.concurrency) {
                std::fprintf(
                    stderr, "server_load: %s opened %lld connections for %d clients (the server ended some kept-alive connections)\n",
                    name.c_str(), static_cast<long long>(driver.LastConnects()), scenario.concurrency);
            }
            // Output to a pipe or file is held back in a buffer, so this makes each scenario's
            // rows appear as soon as it ends.
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 3;
}
