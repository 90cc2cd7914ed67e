/*
 * Runs client threads against two POST endpoints for a warm-up and a measured stretch, then adds
 * up their figures. Each thread has its own connection, random generator and ThreadResult, and
 * writes only its own share of the score table, so the threads take no locks; Run reads the
 * results after joining them. The score table lives as long as the driver, so a later Run goes on
 * from the scores an earlier one reached. The population is held by reference and must outlive the
 * driver.
 */
#include "LoadDriver.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "HttpConnection.h"
#include "WireFormat.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Accepted(const HttpConnection::Response& response) {
    // The server prints compact JSON; a full parse would cost the generator more than
    // the check is worth.
    return response.status == 200 && response.body.find("\"status\":0") != std::string::npos;
}

LoadDriver::Figures Named(const char* endpoint) {
    LoadDriver::Figures figures;
    figures.endpoint = endpoint;
    return figures;
}

// One per thread, merged after the join, so that counting a request touches no shared counter.
struct ThreadResult {
    LoadDriver::Figures finish = Named("finish_tournament");
    LoadDriver::Figures leaderboard = Named("get_leaderboard");
    std::int64_t connects = 0;
};

}  // namespace

LoadDriver::LoadDriver(std::string host, int port, const LoadPopulation& population,
                       std::int32_t tournamentId)
    : host_(std::move(host)), port_(port), population_(population), tournamentId_(tournamentId) {
    // Starts from the seeded scores, so the database must have been seeded from a population with
    // the same count and seed. Lower scores are better.
    bestScore_.resize(static_cast<std::size_t>(population.Size()));
    for (std::int32_t i = 0; i < population.Size(); ++i) {
        bestScore_[static_cast<std::size_t>(i)] = population.SeedScore(i);
    }
}

std::vector<LoadDriver::Figures> LoadDriver::Run(const Scenario& scenario) {
    const std::int32_t threads = std::max(scenario.concurrency, 1);
    std::vector<ThreadResult> results(static_cast<std::size_t>(threads));
    const auto start = Clock::now();
    // With a warm-up of 1 s and a run of 10 s, counting begins at start + 1 s and no request
    // starts from start + 11 s on.
    const auto countFrom = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(scenario.warmupSeconds));
    const auto stopAt = countFrom + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(scenario.seconds));
    std::vector<std::thread> pool;
    for (std::int32_t t = 0; t < threads; ++t) {
        // t is copied because the loop changes it while threads start; the rest can be captured by
        // reference since all threads are joined before Run returns.
        pool.emplace_back([&, t] {
            ThreadResult& mine = results[static_cast<std::size_t>(t)];
            HttpConnection connection(host_, port_);
            // The seed depends only on the thread number, so thread t draws from the same random
            // sequence in each Run.
            std::mt19937_64 rng(0x51EDULL * static_cast<std::uint64_t>(t + 1));
            const std::int32_t n = population_.Size();
            // Thread t writes only players i with i % threads == t, so that the score it
            // offers is always below that player's best without any sharing.
            const std::int32_t owned = (n - t + threads - 1) / threads;
            std::bernoulli_distribution isFinish(scenario.finishShare);
            HttpConnection::Response response;
            std::string json;
            while (true) {
                // Serves both as the stop check and as the start of the latency. A request begun
                // just before stopAt is still completed and counted.
                const auto before = Clock::now();
                if (before >= stopAt) break;
                // With more threads than players some threads own nobody; they ask only for
                // leaderboards, and the modulo by owned below is not reached.
                const bool finish = owned > 0 && isFinish(rng);
                bool sent = false;
                if (finish) {
                    // For 10 players and 4 threads, thread 1 owns (10 - 1 + 3) / 4 = 3 players:
                    // indices 1, 5 and 9.
                    const auto i =
                        static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(owned)) * threads + t;
                    std::int32_t& best = bestScore_[static_cast<std::size_t>(i)];
                    // Lowered by 1 to 3 before sending and kept even when the request fails, so a
                    // player's next offer is lower still.
                    best -= 1 + static_cast<std::int32_t>(rng() % 3);
                    json = "{\"tournamentId\":" + std::to_string(tournamentId_) +
                           ",\"userId\":" + std::to_string(population_.UserId(i)) +
                           ",\"score\":" + std::to_string(best) + "}";
                    sent = connection.Post("/tournament/finish_tournament", WireFormat::FormBody(json),
                                           response);
                } else {
                    const auto from = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(n));
                    const auto asker = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(n));
                    json = "{\"tournamentId\":" + std::to_string(tournamentId_) +
                           ",\"userId\":" + std::to_string(population_.UserId(asker)) +
                           ",\"range_from\":" + std::to_string(from) + "}";
                    sent =
                        connection.Post("/tournament/get_leaderboard", WireFormat::FormBody(json), response);
                }
                const auto after = Clock::now();
                // Decided by the start time: a request begun in the warm-up is left out even if it
                // ends later, though its score change stays.
                if (before < countFrom) continue;
                Figures& figures = finish ? mine.finish : mine.leaderboard;
                if (sent && Accepted(response)) {
                    ++figures.ok;
                    figures.latency.Add(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count());
                } else {
                    ++figures.failed;
                    // Only the first failure is kept, with the body cut to 200 characters, so that
                    // a failing run does not pile up text.
                    if (figures.firstFailure.empty()) {
                        figures.firstFailure =
                            sent ? std::to_string(response.status) + " " + response.body.substr(0, 200)
                                 : connection.Error();
                    }
                }
            }
            mine.connects = connection.Connects();
        });
    }
    for (auto& thread : pool) thread.join();
    // Taken after the join, so the time also covers requests that ran past stopAt and were
    // counted.
    const double measured = std::chrono::duration<double>(Clock::now() - countFrom).count();

    Figures finish = Named("finish_tournament");
    Figures leaderboard = Named("get_leaderboard");
    lastConnects_ = 0;
    for (ThreadResult& r : results) {
        // The pairs hold pointers, so the copies made here still update the totals. The
        // firstFailure kept is the first in thread order, not in time.
        for (auto [total, part] : {std::pair{&finish, &r.finish}, std::pair{&leaderboard, &r.leaderboard}}) {
            total->ok += part->ok;
            total->failed += part->failed;
            total->latency.Merge(part->latency);
            if (total->firstFailure.empty()) total->firstFailure = part->firstFailure;
        }
        lastConnects_ += r.connects;
    }
    std::vector<Figures> out;
    for (Figures* f : {&finish, &leaderboard}) {
        f->seconds = measured;
        // An endpoint without counted requests is left out; a finishShare of 0 returns only the
        // leaderboard figures.
        if (f->ok + f->failed > 0) out.push_back(std::move(*f));
    }
    return out;
}
