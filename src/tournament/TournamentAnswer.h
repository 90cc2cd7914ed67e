#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/TournamentRecords.h"

namespace tournament {

// One score-server answer, parsed once, with the readers every handler uses.
// Accepted: the text is a JSON object whose "result_packet" is an object with a
// "status" that is the number 0 (0 and 0.0 alike). The readers work on any parsed
// object, accepted or not; callers test Accepted first. Never throws.
class TournamentAnswer {
public:
    // An absent, empty or unparsable text gives an answer that is not accepted and has no members.
    [[nodiscard]] static TournamentAnswer Parse(std::string_view text);
    [[nodiscard]] static TournamentAnswer ParseBody(const std::optional<std::string>& body);

    [[nodiscard]] bool Accepted() const { return accepted_; }

    // True when the top-level object has `member` and it is not null.
    [[nodiscard]] bool Has(std::string_view member) const;

    // The number reader: when `member` is present, not null and a number, stores it
    // truncated toward zero in `target` and returns true. Any other form, and a number
    // whose truncation does not fit in int32, leaves `target` unchanged (false).
    bool ReadNumber(std::string_view member, std::int32_t& target) const;

    // A record from `member` when it is present and an object (null or any other kind
    // gives absent). The record is read whole (see TournamentDataFrom below).
    [[nodiscard]] std::optional<TournamentData> ReadTournamentData(std::string_view member) const;
    [[nodiscard]] std::optional<TournamentUser> ReadTournamentUser(std::string_view member) const;
    // The elements of `member` when it is an array, each read as a TournamentUser in
    // order (an element that is not an object reads as an empty record, so positions
    // keep counting); absent when `member` is missing, null or not an array.
    [[nodiscard]] std::optional<std::vector<TournamentUser>> ReadUserList(std::string_view member) const;

    // Record readers on a JSON object: a fresh record filled member by member, by name.
    // Members missing or of another kind stay zero or empty; unknown members are
    // ignored; numbers follow the number reader; a `roundDatas` element that is not a
    // readable number reads as 0.
    [[nodiscard]] static TournamentData TournamentDataFrom(const nlohmann::json& object);
    [[nodiscard]] static TournamentUser TournamentUserFrom(const nlohmann::json& object);
    // The number reader on one JSON value.
    [[nodiscard]] static std::optional<std::int32_t> NumberFrom(const nlohmann::json& value);
    // The acceptance test on a parsed document.
    [[nodiscard]] static bool IsAccepted(const nlohmann::json& root);

    [[nodiscard]] const nlohmann::json& Root() const { return root_; }

private:
    [[nodiscard]] const nlohmann::json* Member(std::string_view member) const;

    nlohmann::json root_;
    bool accepted_ = false;
};

}  // namespace tournament
