// The game's score-server wire: reading answers, building requests, and round trips
// through the libcurl client against a real quillmere-server on loopback (skipped when
// the server is not built).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "SampleJoin.h"
#include "ScoreServerProcess.h"
#include "engine/MainThreadQueue.h"
#include "platform/http/CurlHttpClient.h"
#include "tournament/TournamentAnswer.h"
#include "tournament/TournamentRequests.h"
#include "tournament/WireClient.h"

#ifndef QM_SERVER_BINARY
// Without a path from the build this is empty, which StartServer takes as "no server", and the
// round trips are skipped.
#define QM_SERVER_BINARY ""
#endif

namespace {

using namespace tournament;

// Makes a get_leaderboard answer without a server. Ranks count from 1 and avatars cycle from 1 to
// 30, so row 29 has avatar 30 and row 30 starts again at 1. The ordered JSON type keeps the fields
// in the order they are set here.
std::string LeaderboardPage(int rows) {
    nlohmann::ordered_json answer;
    answer["result_packet"]["status"] = 0;
    answer["leaderboardMax"] = 100000;
    answer["leaderboard"] = nlohmann::ordered_json::array();
    for (int i = 0; i < rows; ++i) {
        answer["leaderboard"].push_back({{"userId", 0},
                                         {"rank", i + 1},
                                         {"score", 6000 + i},
                                         {"name", "Player " + std::to_string(i)},
                                         {"country", "de"},
                                         {"avatar", 1 + i % 30}});
    }
    return answer.dump();
}

// The text is made once before the loop, so the timing covers only parsing it and reading out the
// number and the rows.
void BM_ReadLeaderboardPage(benchmark::State& state) {
    const std::string text = LeaderboardPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto answer = TournamentAnswer::Parse(text);
        std::int32_t max = 0;
        answer.ReadNumber("leaderboardMax", max);
        auto rows = answer.ReadUserList("leaderboard");
        benchmark::DoNotOptimize(rows);
    }
    // Lets the library report bytes per second, which stays comparable when the row count changes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLeaderboardPage)->Arg(50);

// Covers making the join fields and the post around them; nothing is sent, so the address need not
// answer.
void BM_BuildJoinPost(benchmark::State& state) {
    const JoinRequestFields f = SampleJoin();
    for (auto _ : state) {
        auto post =
            WireClient::BuildPost("http://127.0.0.1:8080/tournament/join_tournament", MakeJoinRequest(f));
        benchmark::DoNotOptimize(post);
    }
}
BENCHMARK(BM_BuildJoinPost);

// One server per database backend for the round-trip benchmarks: 0 SQLite in a
// temporary folder, 1 a fresh PostgreSQL database on the server of QM_TEST_PG_URL.
struct Server {
    std::filesystem::path work;
    // Declared before `process` on purpose to be kept so: members are destroyed in reverse order,
    // so the server process object goes first, while its database object still exists.
    std::unique_ptr<ScratchPgDatabase> pg;
    std::unique_ptr<ScoreServerProcess> process;
    // Both ids stay 0 until the first round-trip benchmark on this server joins; later ones reuse
    // them.
    std::int32_t userId = 0;
    std::int32_t tournamentId = 0;
};

// Never returns null. Whenever something needed is absent, the result simply has no `process`, and
// SharedServer turns that into a null pointer.
std::unique_ptr<Server> StartServer(int backend) {
    auto s = std::make_unique<Server>();
    const std::string binary = QM_SERVER_BINARY;
    if (binary.empty() || !std::filesystem::exists(binary)) {
        return s;
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/qm-wire-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return s;
    }
    s->work = pattern;
    std::string db = "sqlite:" + (s->work / "scores.db").string();
    if (backend == 1) {
        const char* adminUrl = std::getenv("QM_TEST_PG_URL");
        if (adminUrl == nullptr || *adminUrl == '\0') {
            return s;
        }
        s->pg = std::make_unique<ScratchPgDatabase>(adminUrl);
        if (s->pg->Url().empty()) {
            return s;
        }
        db = s->pg->Url();
    }
    // The temporary stream closes at the end of this statement, so the settings are written out
    // before the process below is started with them. The high limits keep rate limiting from
    // turning benchmark requests away.
    std::ofstream(s->work / "settings.json")
        << R"({"rateLimitPerSecond": 1000000, "rateLimitBurst": 1000000, "accessLog": false})";
    s->process =
        std::make_unique<ScoreServerProcess>(binary, db, s->work, (s->work / "settings.json").string());
    return s;
}

// Each backend is started on first use and kept until the program exits, so start-up is not
// repeated for each benchmark. A failed start is remembered too, as the slot is then filled, and
// is not tried again. The array keeps ownership, and `backend` must be 0 or 1.
Server* SharedServer(int backend) {
    static std::unique_ptr<Server> servers[2];
    if (!servers[backend]) {
        servers[backend] = StartServer(backend);
    }
    Server* s = servers[backend].get();
    return s->process && s->process->Running() ? s : nullptr;
}

// Sends one request and runs the queue until its callback came.
std::optional<std::string> CallAndWait(WireClient& wire, engine::MainThreadQueue& queue,
                                       const std::string& url, const nlohmann::ordered_json& fields) {
    std::optional<std::string> body;
    bool done = false;
    // The callback writes to this function's locals by reference, so the function must not return
    // before it has run; the loop below ensures that.
    wire.SendPost(url, fields, [&](std::optional<std::string> b) {
        body = std::move(b);
        done = true;
    });
    while (!done) {
        // Callbacks run inside Drain on this thread, which is why `done` can be a plain bool.
        // Without this call the loop would not end.
        queue.Drain();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return body;
}

// Accepted answers per second through CurlHttpClient with range(2) requests kept in
// flight, range(0) the backend, range(1) the endpoint (0 get_leaderboard, 1
// finish_tournament, a durable write). The callbacks run on this thread, as the
// game's frame loop runs them.
void BM_RoundTrips(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0));
    Server* server = SharedServer(backend);
    if (server == nullptr) {
        state.SkipWithError(backend == 0 ? "quillmere-server is not built or did not start"
                                         : "no PostgreSQL (QM_TEST_PG_URL) or the server did not start");
        return;
    }
    engine::MainThreadQueue queue;
    platform::CurlHttpClient http(queue);
    WireClient wire(http);
    const std::string base = server->process->BaseUrl();
    // Joins once per server, outside the timed loop, because both request kinds below need a user
    // and a tournament id.
    if (server->userId == 0) {
        JoinRequestFields f;
        f.deviceId = "benchdevice0001";
        f.avatar = 5;
        const auto answer = TournamentAnswer::ParseBody(
            CallAndWait(wire, queue, EndpointUrl(base, endpoint::kJoinTournament), MakeJoinRequest(f)));
        server->userId = answer.ReadTournamentUser("user_data").value_or(TournamentUser{}).userId;
        server->tournamentId =
            answer.ReadTournamentData("tournament_data").value_or(TournamentData{}).tournamentId;
    }
    const bool finish = state.range(1) == 1;
    // 600 hundredths: above the floor of five rounds, below the time since the join allows.
    const auto request = finish ? MakeFinishRequest(server->tournamentId, server->userId, 600)
                                : MakeLeaderboardRequest(server->tournamentId, server->userId, 0);
    const std::string url =
        EndpointUrl(base, finish ? endpoint::kFinishTournament : endpoint::kGetLeaderboard);
    const auto inFlight = state.range(2);
    // A plain integer is enough, since the callbacks that change it run on this thread.
    std::int64_t refused = 0;
    // An iteration sends its requests together and ends when the last answer is in. With 16, the
    // number in flight falls from 16 to 0 before the next batch starts, so the slowest answer sets
    // the iteration's time.
    for (auto _ : state) {
        std::int64_t pending = inFlight;
        for (std::int64_t i = 0; i < inFlight; ++i) {
            wire.SendPost(url, request, [&](std::optional<std::string> body) {
                refused += TournamentAnswer::ParseBody(body).Accepted() ? 0 : 1;
                --pending;
            });
        }
        while (pending > 0) {
            queue.Drain();
            // Yields the processor between checks, at the price of noticing an answer slightly
            // late.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    // 100 iterations with 16 in flight count as 1600 items. Refused answers are included, so read
    // the rate together with the `refused` counter.
    state.SetItemsProcessed(state.iterations() * inFlight);
    state.counters["refused"] = static_cast<double>(refused);
    state.SetLabel(std::string(backend == 0 ? "sqlite " : "postgresql ") +
                   (finish ? "finish" : "leaderboard"));
}
// The product gives eight runs: two backends, two endpoints, and 1 or 16 requests at a time. Real
// time is used because this thread mostly sleeps while the server works, so its CPU time would
// make the rate look far too high.
BENCHMARK(BM_RoundTrips)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 16}})
    ->ArgNames({"db", "finish", "inflight"})
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
