#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "api/Requests.h"

// The request decoder: the "params" form field -> Base64 -> JSON object -> typed
// request. Pure (no state, no I/O), so it can be fuzzed directly.
//
// Throws ApiError and nothing else: BadBase64, NotAnObject or BadMember (the message
// names the member: missing, wrong type, outside int32, too long, control character).
// Unknown members are ignored. Value rules that are not about form (name rules, avatar
// range, score limits) belong to the service.
class RequestDecoder {
public:
    // Base64 text -> JSON object.
    [[nodiscard]] static nlohmann::json DecodeParams(std::string_view params);

    // JSON object -> the typed request of `endpoint`.
    [[nodiscard]] static Request FromJson(Endpoint endpoint, const nlohmann::json& object);

    // Both steps.
    [[nodiscard]] static Request Decode(Endpoint endpoint, std::string_view params) {
        return FromJson(endpoint, DecodeParams(params));
    }
};
