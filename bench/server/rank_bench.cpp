// Rank index speed and memory at leaderboard sizes the server must carry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "rank/RankIndex.h"

namespace {

// Distinct random positive userIds with scores of a plausible spread (five rounds,
// 1 to 30 minutes in hundredths) and reach times over a day in milliseconds.
std::vector<RankEntry> Players(std::int32_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<RankEntry> out;
    out.reserve(static_cast<std::size_t>(n));
    std::vector<std::int32_t> ids(static_cast<std::size_t>(n) * 2);
    for (auto& id : ids) id = static_cast<std::int32_t>(rng() >> 1) + 1;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::shuffle(ids.begin(), ids.end(), rng);
    for (std::int32_t i = 0; i < n; ++i) {
        out.push_back({ids[static_cast<std::size_t>(i)], static_cast<std::int32_t>(6000 + rng() % 180000),
                       static_cast<std::int64_t>(rng() % 86400000)});
    }
    return out;
}

struct Fixture {
    std::vector<RankEntry> players;
    RankIndex built;     // from Build
    RankIndex inserted;  // from one OfferBest per player in random order
};

const Fixture& FixtureOf(std::int32_t n) {
    static std::map<std::int32_t, std::unique_ptr<Fixture>> cache;
    auto& slot = cache[n];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        slot->players = Players(n, 42U);
        slot->built.Build(slot->players);
        for (const RankEntry& p : slot->players) slot->inserted.OfferBest(p.userId, p.score, p.reachedAt);
    }
    return *slot;
}

void SetMemoryCounters(benchmark::State& state, const RankIndex& index) {
    state.counters["bytes_per_entry"] =
        static_cast<double>(index.MemoryBytes()) / static_cast<double>(std::max(index.Size(), 1));
}

// RankOf of random players: one table probe plus one root-to-leaf walk.
void BM_RankOf(benchmark::State& state) {
    const Fixture& f = FixtureOf(static_cast<std::int32_t>(state.range(0)));
    const RankIndex& index = state.range(1) == 0 ? f.built : f.inserted;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.RankOf(f.players[i].userId));
        i = (i + 7919) % f.players.size();
    }
    state.SetLabel(state.range(1) == 0 ? "bulk-built" : "grown by inserts");
    SetMemoryCounters(state, index);
}
BENCHMARK(BM_RankOf)->ArgsProduct({{100000, 1000000}, {0, 1}});

// One leaderboard page of 50 rows from a random position.
void BM_RangePage(benchmark::State& state) {
    const Fixture& f = FixtureOf(static_cast<std::int32_t>(state.range(0)));
    std::mt19937 rng(1U);
    for (auto _ : state) {
        const auto from = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(f.built.Size()));
        benchmark::DoNotOptimize(f.built.Range(from, 50));
    }
}
BENCHMARK(BM_RangePage)->Arg(100000)->Arg(1000000);

// A player improves their best: the entry leaves its leaf and enters another.
void BM_OfferBestImproves(benchmark::State& state) {
    const Fixture& f = FixtureOf(static_cast<std::int32_t>(state.range(0)));
    RankIndex index = f.built;
    std::vector<RankEntry> held = f.players;
    std::mt19937 rng(2U);
    for (auto _ : state) {
        RankEntry& p = held[rng() % held.size()];
        p.score -= 1 + static_cast<std::int32_t>(rng() % 500);
        benchmark::DoNotOptimize(index.OfferBest(p.userId, p.score, p.reachedAt));
    }
    SetMemoryCounters(state, index);
}
BENCHMARK(BM_OfferBestImproves)->Arg(100000)->Arg(1000000);

// The common finish: an offer that is no better, answered with the held rank.
void BM_OfferBestNoChangeThenRank(benchmark::State& state) {
    const Fixture& f = FixtureOf(static_cast<std::int32_t>(state.range(0)));
    RankIndex index = f.built;
    std::size_t i = 0;
    for (auto _ : state) {
        const RankEntry& p = f.players[i];
        benchmark::DoNotOptimize(index.OfferBest(p.userId, p.score + 100, p.reachedAt));
        benchmark::DoNotOptimize(index.RankOf(p.userId));
        i = (i + 7919) % f.players.size();
    }
}
BENCHMARK(BM_OfferBestNoChangeThenRank)->Arg(100000)->Arg(1000000);

// A new player joins the ranking (and one leaves, to keep the size).
void BM_UpsertNewAndRemove(benchmark::State& state) {
    const Fixture& f = FixtureOf(static_cast<std::int32_t>(state.range(0)));
    RankIndex index = f.built;
    std::mt19937 rng(3U);
    std::int32_t nextNew = -1;
    std::size_t i = 0;
    for (auto _ : state) {
        index.Upsert(nextNew--, static_cast<std::int32_t>(6000 + rng() % 180000), 0);
        index.Remove(f.players[i].userId);
        i = (i + 1) % f.players.size();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UpsertNewAndRemove)->Arg(100000)->Arg(1000000);

// The start-up rebuild from rows read out of the database (unsorted).
void BM_Build(benchmark::State& state) {
    const Fixture& f = FixtureOf(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RankEntry> copy = f.players;
        RankIndex index;
        state.ResumeTiming();
        index.Build(std::move(copy));
        benchmark::DoNotOptimize(index.Size());
        state.PauseTiming();
        SetMemoryCounters(state, index);
        index.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Build)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);


}  // namespace
