// One player's rank looked up in the in-memory index and in a Redis sorted set of the
// same standings (through the server's own RedisRankStore read), side by side:
//   rank_compare --redis redis://127.0.0.1:6379 [--players 1000000]
// Fills the keys under "quillmere-bench:" and removes them at the end.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "rank/RankIndex.h"
#include "rank/RedisRankStore.h"

namespace {

using Clock = std::chrono::steady_clock;
// Reach times are drawn from 0 to 99,999,999 above this value, and the store is given the same
// value, so no entry lies before its origin.
constexpr std::int64_t kOrigin = 1'800'000'000'000;

// Takes its own copy, so sorting leaves the caller's samples in order. The index is p percent of
// the count, cut to a whole number: 20,000 samples at p = 99 give index 19,800. At p = 100 the
// index would be one past the end, hence the cap at size - 1.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size())))];
}

// Lookups a second from `threads` threads for `seconds`, each calling lookup(random).
template <typename Lookup>
double Throughput(int threads, double seconds, Lookup lookup) {
    // Threads count locally and add to this once when they finish, so the shared counter costs
    // nothing during the measured time.
    std::atomic<long long> done{0};
    std::vector<std::thread> pool;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. Everything
        // else is shared by reference, so `lookup` runs on all threads at once and must only touch
        // state that allows this; the generator is the thread's own.
        pool.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) + 99);
            long long count = 0;
            while (Clock::now() < end) {
                lookup(random);
                ++count;
            }
            done += count;
        });
    }
    for (auto& thread : pool) thread.join();
    // Divides by the planned time. A lookup begun just before the end still counts, and the clock
    // read and random draw around each lookup lower the rate a little.
    return static_cast<double>(done.load()) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Rank lookup: in-memory index against Redis"};
    std::string redisUrl;
    std::int32_t players = 1000000;
    int threads = 16;
    app.add_option("--redis", redisUrl, "redis://HOST:PORT[/DB]")->required();
    app.add_option("--players", players, "Ranked players");
    app.add_option("--threads", threads, "Threads for the throughput rows");
    CLI11_PARSE(app, argc, argv);

    std::string error;
    const auto url = RedisUrl::Parse(redisUrl, error);
    if (!url) {
        std::fprintf(stderr, "rank_compare: --redis %s\n", error.c_str());
        return 2;
    }
    std::mt19937 random(1);
    std::vector<RankEntry> entries;
    entries.reserve(static_cast<std::size_t>(players));
    // Steps of 7 give distinct ids with gaps: one million players get 1, 8, 15 up to 6,999,994.
    for (std::int32_t i = 0; i < players; ++i) {
        entries.push_back({1 + i * 7, 500 + static_cast<std::int32_t>(random() % 200000),
                           kOrigin + static_cast<std::int64_t>(random() % 100000000)});
    }
    // The caller passes the generator, so that threads can share this lambda, which itself only
    // reads `entries`.
    auto someone = [&](std::mt19937& r) { return entries[r() % entries.size()].userId; };

    RankIndex index;
    index.Build(entries);
    std::vector<double> memoryUs;
    for (int i = 0; i < 200000; ++i) {
        const auto start = Clock::now();
        // The volatile target forces the result to be stored, so the optimizer cannot drop the
        // lookup. This span also includes drawing the player.
        volatile std::int32_t rank = index.RankOf(someone(random));
        (void)rank;
        memoryUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double memoryRate = Throughput(threads, 2.0, [&](std::mt19937& r) {
        volatile std::int32_t rank = index.RankOf(someone(r));
        (void)rank;
    });

    RedisClient redis(*url, static_cast<std::size_t>(threads) + 2, std::chrono::milliseconds(5000));
    RedisRankStore store(redis, "quillmere-bench:", 1, kOrigin, "bench");
    try {
        const auto fillStart = Clock::now();
        store.BeginRebuild("bench");
        // The last batch takes what is left: 120,000 entries go out as 50,000, 50,000 and 20,000.
        // Batches belong between BeginRebuild and FinishRebuild.
        for (std::size_t at = 0; at < entries.size(); at += 50000) {
            const std::vector<RankEntry> batch(
                entries.begin() + static_cast<std::ptrdiff_t>(at),
                entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), at + 50000)));
            store.AddBatch(batch);
        }
        store.FinishRebuild();
        const double fillMs = std::chrono::duration<double, std::milli>(Clock::now() - fillStart).count();
        std::vector<double> redisUs;
        for (int i = 0; i < 20000; ++i) {
            // Drawn before the clock starts, so the span holds only the index's Find and the
            // store's answer.
            const std::int32_t user = someone(random);
            const auto start = Clock::now();
            // As the server asks: with the best it saw last, so one round trip.
            const auto position = store.PositionOf(user, index.Find(user));
            redisUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            // Checked after the sample is taken, so it adds nothing to the timing. The figures
            // compare like with like only if both sides give the same rank, so one difference ends
            // the run with 1.
            if (position.rank != index.RankOf(user)) {
                std::fprintf(stderr, "rank_compare: Redis says rank %d for %d, the index %d\n", position.rank,
                             user, index.RankOf(user));
                return 1;
            }
        }
        const double redisRate =
            Throughput(threads, 2.0, [&](std::mt19937& r) {
                const std::int32_t user = someone(r);
                (void)store.PositionOf(user, index.Find(user));
            });
        std::printf(
            "| lookup (%d ranked) | p50 us | p99 us | lookups/s, 1 thread | lookups/s, %d threads |\n",
            players, threads);
        std::printf("|---|---|---|---|---|\n");
        // The one-thread rate is derived from the median, not measured: 0.5 us gives 2,000,000
        // lookups a second. The floor of 0.001 us avoids dividing by zero when the clock is too
        // coarse to see a lookup.
        std::printf("| in-memory index (RankIndex::RankOf) | %.2f | %.2f | %.0f | %.0f |\n",
                    Percentile(memoryUs, 50), Percentile(memoryUs, 99),
                    1e6 / std::max(1e-3, Percentile(memoryUs, 50)), memoryRate);
        std::printf("| Redis (MULTI: meta, HGET, ZRANK) | %.1f | %.1f | %.0f | %.0f |\n",
                    Percentile(redisUs, 50), Percentile(redisUs, 99),
                    1e6 / std::max(1e-3, Percentile(redisUs, 50)), redisRate);
        std::printf("\nFilling Redis with %d entries (the rebuild's batches): %.0f ms\n", players, fillMs);
    } catch (const RedisError& failure) {
        std::fprintf(stderr, "rank_compare: %s\n", failure.what());
        return 1;
    }
    // The prefix here must stay the same as the one given to the store above, or the filled keys
    // would be left behind.
    redis.Run({"DEL", "quillmere-bench:{t1}:meta", "quillmere-bench:{t1}:best", "quillmere-bench:{t1}:rows"});
    return 0;
}
