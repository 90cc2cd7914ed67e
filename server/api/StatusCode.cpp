/*
 * Turns a status code into what an answer needs besides the code itself: the HTTP status it is
 * sent with and a short English text. Both functions are plain switches that keep no state, and
 * the texts are literals, so the returned views stay valid. A new code has to be considered in
 * both, because one that is left out gets HTTP 200 and the text "error".
 */
#include "api/StatusCode.h"

int HttpStatusOf(StatusCode code) {
    switch (code) {
        case StatusCode::MalformedRequest:
        case StatusCode::BadBase64:
        case StatusCode::NotAnObject:
        case StatusCode::BadMember:
            return 400;
        case StatusCode::UnknownPath:
            return 404;
        case StatusCode::RateLimited:
            return 429;
        case StatusCode::BodyTooLarge:
            return 413;
        case StatusCode::Internal:
            return 500;
        case StatusCode::StorageUnavailable:
        case StatusCode::RanksUnavailable:
            return 503;
        // Besides Ok this covers the refusals decided by the game's rules, from UnknownUser to
        // InvalidRange. UnknownTournament, for example, travels with HTTP 200, so a client has to
        // read the status in the body to tell it from success.
        default:
            return 200;
    }
}

std::string_view DescribeStatus(StatusCode code) {
    switch (code) {
        case StatusCode::Ok:
            return "ok";
        case StatusCode::MalformedRequest:
            return "malformed request";
        case StatusCode::BadBase64:
            return "params is not valid Base64";
        case StatusCode::NotAnObject:
            return "params is not a JSON object";
        case StatusCode::BadMember:
            return "bad member";
        case StatusCode::UnknownPath:
            return "unknown path";
        case StatusCode::UnknownUser:
            return "unknown user";
        case StatusCode::UnknownTournament:
            return "unknown tournament";
        case StatusCode::TournamentClosed:
            return "tournament closed";
        case StatusCode::ScoreBelowFloor:
            return "score below the floor";
        case StatusCode::ScoreTooLarge:
            return "score longer than the time since joining";
        case StatusCode::NotJoined:
            return "not joined to this tournament";
        case StatusCode::InvalidName:
            return "invalid name";
        case StatusCode::InvalidAvatar:
            return "invalid avatar";
        case StatusCode::UnknownReward:
            return "unknown reward";
        case StatusCode::RewardAlreadyAccepted:
            return "reward already accepted";
        case StatusCode::InvalidRange:
            return "invalid range_from";
        case StatusCode::RateLimited:
            return "too many requests";
        case StatusCode::BodyTooLarge:
            return "request body too large";
        case StatusCode::Internal:
            return "internal error";
        case StatusCode::StorageUnavailable:
            return "storage unavailable";
        case StatusCode::RanksUnavailable:
            return "ranks unavailable";
    }
    // Reached only by a value that is none of the enumerators, such as a cast from 99. The switch
    // has no default, which lets a compiler warn when a new enumerator is left out.
    return "error";
}
