/*
 * Turns a service result into the text of an HTTP body. AnswerToText opens the outer object with
 * its result_packet, lets Writer append the members of whichever alternative the variant holds,
 * then closes the object. The helpers all append to one shared string, so the order of calls is
 * the order of the output, and commas and braces are balanced by hand. Refusals take the other
 * path, through ErrorToJson, which builds a small JSON tree instead.
 */
#include "api/Answers.h"

#include <fmt/format.h>

namespace {

using nlohmann::ordered_json;

void AppendInt(std::string& out, std::int64_t value) {
    // format_int keeps the digits in a buffer inside the object, so they must be copied before it
    // goes out of scope.
    const fmt::format_int text(value);
    out.append(text.data(), text.size());
}

// JSON string literal: quotes, backslashes and control characters escaped; the rest
// (valid UTF-8 by the time it is stored) is copied as is.
void AppendString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would compare as -61 and be taken for a
        // control character; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{:04x}", byte);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Writes the comma first, so it may only follow an earlier member of the same object; the first
// member of an object is written by hand. The name is not escaped and must need no escaping.
void Member(std::string& out, std::string_view name) {
    out.push_back(',');
    out.push_back('"');
    out.append(name);
    out.append("\":");
}

void AppendTournament(std::string& out, const TournamentDataOut& t) {
    out.append("{\"tournamentId\":");
    AppendInt(out, t.tournamentId);
    out.append(",\"roundDatas\":[");
    for (std::size_t i = 0; i < t.roundDatas.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendInt(out, t.roundDatas[i]);
    }
    out.push_back(']');
    Member(out, "tournamentTimeLeft");
    AppendInt(out, t.tournamentTimeLeft);
    Member(out, "rewardId");
    AppendInt(out, t.rewardId);
    Member(out, "rewardRank");
    AppendInt(out, t.rewardRank);
    out.push_back('}');
}

void AppendUser(std::string& out, const TournamentUserOut& u) {
    out.append("{\"userId\":");
    AppendInt(out, u.userId);
    Member(out, "rank");
    AppendInt(out, u.rank);
    Member(out, "score");
    AppendInt(out, u.score);
    Member(out, "name");
    AppendString(out, u.name);
    Member(out, "country");
    AppendString(out, u.country);
    Member(out, "avatar");
    AppendInt(out, u.avatar);
    out.push_back('}');
}

// Each overload starts with a comma through Member, which is valid only because AnswerToText has
// already written result_packet. An alternative added to Answer needs an overload here, or
// std::visit does not compile.
struct Writer {
    std::string& out;

    void operator()(const JoinAnswer& a) const {
        Member(out, "tournament_data");
        AppendTournament(out, a.tournament);
        Member(out, "user_data");
        AppendUser(out, a.user);
        Member(out, "refresh_time");
        AppendInt(out, a.refreshTime);
    }
    void operator()(const NewDataAnswer& a) const {
        Member(out, "tournament_data");
        AppendTournament(out, a.tournament);
        Member(out, "best_score");
        AppendInt(out, a.bestScore);
        Member(out, "rank");
        AppendInt(out, a.rank);
    }
    void operator()(const StandingAnswer& a) const {
        Member(out, "best_score");
        AppendInt(out, a.bestScore);
        Member(out, "rank");
        AppendInt(out, a.rank);
    }
    void operator()(const LeaderboardAnswer& a) const {
        Member(out, "leaderboardMax");
        AppendInt(out, a.leaderboardMax);
        Member(out, "leaderboard");
        out.push_back('[');
        for (std::size_t i = 0; i < a.rows.size(); ++i) {
            if (i > 0) out.push_back(',');
            AppendUser(out, a.rows[i]);
        }
        out.push_back(']');
    }
    // Adds no members, so the whole body is {"result_packet":{"status":0}}.
    void operator()(const DoneAnswer&) const {}
};

}  // namespace

std::string AnswerToText(const Answer& answer) {
    std::string out;
    // Only a starting capacity: a longer answer still fits, at the cost of a reallocation.
    out.reserve(std::holds_alternative<LeaderboardAnswer>(answer) ? 4096 : 256);
    out.append("{\"result_packet\":{\"status\":0}");
    std::visit(Writer{out}, answer);
    out.push_back('}');
    return out;
}

nlohmann::ordered_json ErrorToJson(int status, const std::string& message) {
    ordered_json body;
    body["result_packet"] = {{"status", status}, {"message", message}};
    return body;
}
