// The game's score-server wire: reading answers, building requests, and round trips
// through the libcurl client against a real quillmere-server on loopback (skipped when
// the server is not built).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "ScoreServerProcess.h"
#include "engine/MainThreadQueue.h"
#include "platform/http/CurlHttpClient.h"
#include "tournament/TournamentAnswer.h"
#include "tournament/TournamentRequests.h"
#include "tournament/WireClient.h"

#ifndef QM_SERVER_BINARY
#define QM_SERVER_BINARY ""
#endif

namespace {

using namespace tournament;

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

void BM_ReadLeaderboardPage(benchmark::State& state) {
    const std::string text = LeaderboardPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto answer = TournamentAnswer::Parse(text);
        std::int32_t max = 0;
        answer.ReadNumber("leaderboardMax", max);
        auto rows = answer.ReadUserList("leaderboard");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLeaderboardPage)->Arg(50);

void BM_BuildJoinPost(benchmark::State& state) {
    JoinRequestFields f;
    f.level = 120;
    f.country = "de";
    f.avatar = 17;
    f.deviceId = "6f9619ff8b86d011b42d00c04fc964ff";
    f.deviceModel = "Desktop PC";
    f.platform = "Linux";
    f.deviceOs = "Linux 6.1.0-13-amd64 x86_64";
    f.osVersion = "6.1.0";
    f.language = "English";
    f.bundleId = "com.quillmere.game";
    f.appVersion = "1.0.0";
    for (auto _ : state) {
        auto post =
            WireClient::BuildPost("http://127.0.0.1:8080/tournament/join_tournament", MakeJoinRequest(f));
        benchmark::DoNotOptimize(post);
    }
}
BENCHMARK(BM_BuildJoinPost);

// One server for every round-trip benchmark, on SQLite in a temporary folder.
struct Server {
    std::filesystem::path work;
    std::unique_ptr<ScoreServerProcess> process;
    std::int32_t userId = 0;
    std::int32_t tournamentId = 0;
};

Server* SharedServer() {
    static std::unique_ptr<Server> server = [] {
        auto s = std::make_unique<Server>();
        const std::string binary = QM_SERVER_BINARY;
        if (binary.empty() || !std::filesystem::exists(binary)) {
            return s;
        }
        char pattern[] = "/tmp/qm-wire-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return s;
        }
        s->work = pattern;
        std::ofstream(s->work / "settings.json")
            << R"({"rateLimitPerSecond": 1000000, "rateLimitBurst": 1000000, "accessLog": false})";
        s->process =
            std::make_unique<ScoreServerProcess>(binary, "sqlite:" + (s->work / "scores.db").string(),
                                                 s->work, (s->work / "settings.json").string());
        return s;
    }();
    return server->process && server->process->Running() ? server.get() : nullptr;
}

// Requests per second through CurlHttpClient with `range(0)` requests kept in flight;
// the callbacks run on this (the main) thread as the game's frame loop would run them.
void BM_LeaderboardRoundTrips(benchmark::State& state) {
    Server* server = SharedServer();
    if (server == nullptr) {
        state.SkipWithError("quillmere-server is not built or did not start");
        return;
    }
    engine::MainThreadQueue queue;
    platform::CurlHttpClient http(queue);
    WireClient wire(http);
    const std::string base = server->process->BaseUrl();
    if (server->userId == 0) {
        JoinRequestFields f;
        f.deviceId = "benchdevice0001";
        f.avatar = 5;
        std::optional<std::string> body;
        bool done = false;
        wire.SendPost(EndpointUrl(base, endpoint::kJoinTournament), MakeJoinRequest(f),
                      [&](std::optional<std::string> b) {
                          body = std::move(b);
                          done = true;
                      });
        while (!done) {
            queue.Drain();
            std::this_thread::yield();
        }
        const auto answer = TournamentAnswer::ParseBody(body);
        server->userId = answer.ReadTournamentUser("user_data").value_or(TournamentUser{}).userId;
        server->tournamentId =
            answer.ReadTournamentData("tournament_data").value_or(TournamentData{}).tournamentId;
    }
    const auto request = MakeLeaderboardRequest(server->tournamentId, server->userId, 0);
    const std::string url = EndpointUrl(base, endpoint::kGetLeaderboard);
    const auto inFlight = state.range(0);
    std::int64_t failures = 0;
    for (auto _ : state) {
        std::int64_t pending = inFlight;
        for (std::int64_t i = 0; i < inFlight; ++i) {
            wire.SendPost(url, request, [&](std::optional<std::string> body) {
                failures += body ? 0 : 1;
                --pending;
            });
        }
        while (pending > 0) {
            queue.Drain();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_LeaderboardRoundTrips)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->MinTime(2.0);

}  // namespace
