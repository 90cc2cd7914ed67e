#include "api/Answers.h"

namespace {

using nlohmann::ordered_json;

ordered_json Packet() {
    ordered_json body;
    body["result_packet"] = {{"status", 0}};
    return body;
}

ordered_json ToJson(const TournamentDataOut& t) {
    ordered_json out;
    out["tournamentId"] = t.tournamentId;
    out["roundDatas"] = t.roundDatas;
    out["tournamentTimeLeft"] = t.tournamentTimeLeft;
    out["rewardId"] = t.rewardId;
    out["rewardRank"] = t.rewardRank;
    return out;
}

ordered_json ToJson(const TournamentUserOut& u) {
    ordered_json out;
    out["userId"] = u.userId;
    out["rank"] = u.rank;
    out["score"] = u.score;
    out["name"] = u.name;
    out["country"] = u.country;
    out["avatar"] = u.avatar;
    return out;
}

struct Writer {
    ordered_json operator()(const JoinAnswer& a) const {
        ordered_json body = Packet();
        body["tournament_data"] = ToJson(a.tournament);
        body["user_data"] = ToJson(a.user);
        body["refresh_time"] = a.refreshTime;
        return body;
    }
    ordered_json operator()(const NewDataAnswer& a) const {
        ordered_json body = Packet();
        body["tournament_data"] = ToJson(a.tournament);
        body["best_score"] = a.bestScore;
        body["rank"] = a.rank;
        return body;
    }
    ordered_json operator()(const StandingAnswer& a) const {
        ordered_json body = Packet();
        body["best_score"] = a.bestScore;
        body["rank"] = a.rank;
        return body;
    }
    ordered_json operator()(const LeaderboardAnswer& a) const {
        ordered_json body = Packet();
        body["leaderboardMax"] = a.leaderboardMax;
        ordered_json rows = ordered_json::array();
        for (const auto& row : a.rows) rows.push_back(ToJson(row));
        body["leaderboard"] = std::move(rows);
        return body;
    }
    ordered_json operator()(const DoneAnswer&) const { return Packet(); }
};

}  // namespace

nlohmann::ordered_json AnswerToJson(const Answer& answer) { return std::visit(Writer{}, answer); }

nlohmann::ordered_json ErrorToJson(int status, const std::string& message) {
    ordered_json body;
    body["result_packet"] = {{"status", status}, {"message", message}};
    return body;
}
