/*
 * Turns the text of a score-server answer into a JSON document and reads typed values from it
 * without throwing. Parse keeps the document and settles acceptance once; the member readers then
 * look up a name through Find and convert what they get. All numbers pass through NumberFrom, so
 * records, lists and single members share one range rule. A value that cannot be read leaves the
 * target or the record's default as it was, which lets callers keep what they already hold.
 */
#include "tournament/TournamentAnswer.h"

#include <cmath>
#include <limits>

namespace tournament {
namespace {

using Json = nlohmann::json;

// The pointer leads into the given document and is valid only while that document lives unchanged.
// A member that is present but null is returned as found, so callers test the kind themselves.
const Json* Find(const Json& object, std::string_view member) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(member);
    return it == object.end() ? nullptr : &*it;
}

// Nothing is reported on failure: the record keeps the value it had before the call.
void ReadInt(const Json& object, std::string_view member, std::int32_t& target) {
    if (const Json* value = Find(object, member)) {
        if (auto number = TournamentAnswer::NumberFrom(*value)) {
            target = *number;
        }
    }
}

void ReadText(const Json& object, std::string_view member, std::string& target) {
    if (const Json* value = Find(object, member); value != nullptr && value->is_string()) {
        target = value->get_ref<const std::string&>();
    }
}

}  // namespace

TournamentAnswer TournamentAnswer::Parse(std::string_view text) {
    TournamentAnswer answer;
    if (text.empty()) {
        return answer;
    }
    // With exceptions off, a syntax error gives a discarded value, which must be caught here
    // before it is stored as the root.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return answer;
    }
    answer.root_ = std::move(parsed);
    // Acceptance is read from the stored root, because parsed has been moved from by now.
    answer.accepted_ = IsAccepted(answer.root_);
    return answer;
}

TournamentAnswer TournamentAnswer::ParseBody(const std::optional<std::string>& body) {
    return body ? Parse(std::string_view(*body)) : TournamentAnswer{};
}

bool TournamentAnswer::IsAccepted(const Json& root) {
    const Json* packet = Find(root, "result_packet");
    if (packet == nullptr || !packet->is_object()) {
        return false;
    }
    const Json* status = Find(*packet, "status");
    if (status == nullptr) {
        return false;
    }
    // The kind is tested before the value, so a status of "0" or false does not count as accepted.
    // The library reports unsigned numbers as integers too; converting one to int64 gives 0 only
    // for 0 itself.
    if (status->is_number_integer()) {
        return status->get<std::int64_t>() == 0;
    }
    if (status->is_number_unsigned()) {
        return status->get<std::uint64_t>() == 0;
    }
    return status->is_number_float() && status->get<double>() == 0.0;
}

std::optional<std::int32_t> TournamentAnswer::NumberFrom(const Json& value) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // Unsigned must be tested first, because is_number_integer is true for unsigned values as
    // well. Read as int64, 18446744073709551615 would become -1 and pass the range test below.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n <= static_cast<std::uint64_t>(kMax)
                   ? std::optional<std::int32_t>(static_cast<std::int32_t>(n))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= kMin && n <= kMax ? std::optional<std::int32_t>(static_cast<std::int32_t>(n))
                                      : std::nullopt;
    }
    if (value.is_number_float()) {
        // Truncation comes before the range test, so 2147483647.9 gives 2147483647 while
        // 2147483648.0 is refused, and -3.7 gives -3. NaN needs the isfinite test, since both
        // comparisons are false for it.
        const double t = std::trunc(value.get<double>());
        if (!std::isfinite(t) || t < static_cast<double>(kMin) || t > static_cast<double>(kMax)) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(t);
    }
    return std::nullopt;
}

const Json* TournamentAnswer::Member(std::string_view member) const { return Find(root_, member); }

bool TournamentAnswer::Has(std::string_view member) const {
    const Json* value = Member(member);
    return value != nullptr && !value->is_null();
}

bool TournamentAnswer::ReadNumber(std::string_view member, std::int32_t& target) const {
    const Json* value = Member(member);
    if (value == nullptr) {
        return false;
    }
    // Converted into a separate value first, so target changes only when the whole reading
    // succeeds.
    auto number = NumberFrom(*value);
    if (!number) {
        return false;
    }
    target = *number;
    return true;
}

TournamentData TournamentAnswer::TournamentDataFrom(const Json& object) {
    TournamentData data;
    ReadInt(object, "tournamentId", data.tournamentId);
    if (const Json* rounds = Find(object, "roundDatas"); rounds != nullptr && rounds->is_array()) {
        data.roundDatas.reserve(rounds->size());
        for (const Json& element : *rounds) {
            // An unreadable element still takes its place, so later rounds keep their index: [12,
            // "x", 30] gives 12, 0, 30.
            data.roundDatas.push_back(NumberFrom(element).value_or(0));
        }
    }
    ReadInt(object, "tournamentTimeLeft", data.tournamentTimeLeft);
    ReadInt(object, "rewardId", data.rewardId);
    ReadInt(object, "rewardRank", data.rewardRank);
    return data;
}

TournamentUser TournamentAnswer::TournamentUserFrom(const Json& object) {
    TournamentUser user;
    ReadInt(object, "userId", user.userId);
    ReadInt(object, "rank", user.rank);
    ReadInt(object, "score", user.score);
    ReadText(object, "name", user.name);
    ReadText(object, "country", user.country);
    ReadInt(object, "avatar", user.avatar);
    return user;
}

std::optional<TournamentData> TournamentAnswer::ReadTournamentData(std::string_view member) const {
    const Json* value = Member(member);
    // The kind is tested here because TournamentDataFrom would turn any other value into an empty
    // record, which callers would then store over a good one.
    if (value == nullptr || !value->is_object()) {
        return std::nullopt;
    }
    return TournamentDataFrom(*value);
}

std::optional<TournamentUser> TournamentAnswer::ReadTournamentUser(std::string_view member) const {
    const Json* value = Member(member);
    if (value == nullptr || !value->is_object()) {
        return std::nullopt;
    }
    return TournamentUserFrom(*value);
}

std::optional<std::vector<TournamentUser>> TournamentAnswer::ReadUserList(std::string_view member) const {
    const Json* value = Member(member);
    // An empty array passes and gives an empty list, which callers can tell apart from an absent
    // one.
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<TournamentUser> rows;
    rows.reserve(value->size());
    for (const Json& element : *value) {
        rows.push_back(TournamentUserFrom(element));
    }
    return rows;
}

}  // namespace tournament
