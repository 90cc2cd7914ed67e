#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

// What the service answers, before it becomes JSON. Member names on the wire are the
// game's record fields.

struct TournamentDataOut {
    std::int32_t tournamentId = 0;
    std::vector<std::int32_t> roundDatas;
    std::int32_t tournamentTimeLeft = 0;
    std::int32_t rewardId = 0;
    std::int32_t rewardRank = 0;
};

struct TournamentUserOut {
    std::int32_t userId = 0;
    std::int32_t rank = 0;
    std::int32_t score = 0;
    std::string name;
    std::string country;
    std::int32_t avatar = 0;
};

struct JoinAnswer {
    TournamentDataOut tournament;
    TournamentUserOut user;
    std::int32_t refreshTime = 0;
};

struct NewDataAnswer {
    TournamentDataOut tournament;
    std::int32_t bestScore = 0;
    std::int32_t rank = 0;
};

struct StandingAnswer {
    std::int32_t bestScore = 0;
    std::int32_t rank = 0;
};

struct LeaderboardAnswer {
    std::int32_t leaderboardMax = 0;
    std::vector<TournamentUserOut> rows;
};

struct DoneAnswer {};

using Answer = std::variant<JoinAnswer, NewDataAnswer, StandingAnswer, LeaderboardAnswer, DoneAnswer>;

// The success body as compact JSON text: {"result_packet":{"status":0},...members}.
// Written directly (no JSON tree): this is the hot path of every answer.
[[nodiscard]] std::string AnswerToText(const Answer& answer);

// The refusal body: {"result_packet":{"status":code,"message":message}}.
[[nodiscard]] nlohmann::ordered_json ErrorToJson(int status, const std::string& message);
