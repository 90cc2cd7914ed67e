#pragma once

#include <string_view>

// Every "result_packet"."status" this server answers, with the HTTP status it travels
// with. 0 is success; the README lists the others.
enum class StatusCode : int {
    Ok = 0,
    MalformedRequest = 1,  // no "params" field, or a form that cannot be read
    BadBase64 = 2,         // "params" is not standard padded Base64
    NotAnObject = 3,       // the decoded text is not a JSON object
    BadMember = 4,         // a member is missing, of the wrong type or outside int32
    UnknownPath = 5,
    UnknownUser = 10,
    UnknownTournament = 11,
    TournamentClosed = 12,  // the tournament ended longer ago than the grace period
    ScoreBelowFloor = 13,   // faster than the floor per round allows
    ScoreTooLarge = 14,     // longer than the time since the player joined the tournament
    NotJoined = 15,         // the player never received this tournament
    InvalidName = 16,
    InvalidAvatar = 17,
    UnknownReward = 18,  // no such reward for this player
    RewardAlreadyAccepted = 19,
    InvalidRange = 20,  // negative "range_from"
    RateLimited = 30,
    BodyTooLarge = 31,
    Internal = 50,
    StorageUnavailable = 51,
    RanksUnavailable = 52,  // the shared ranks are being rebuilt or cannot be reached
};

// The HTTP status an answer with this code is sent with.
[[nodiscard]] int HttpStatusOf(StatusCode code);

// A short fixed description (the default "message").
[[nodiscard]] std::string_view DescribeStatus(StatusCode code);
