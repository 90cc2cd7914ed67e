#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

// The client side of the wire, as the game sends it: a compact JSON object, Base64,
// one form field "params", URL-encoded or multipart.
namespace wire {

enum class Form { UrlEncoded, Multipart };

struct Reply {
    int http = 0;                      // 0 when the request failed at the transport
    nlohmann::json body;               // parsed answer (null when not JSON)
    std::string error;                 // httplib's error text when http == 0
    [[nodiscard]] int Status() const;  // result_packet.status, or -1000 when absent
};

[[nodiscard]] std::string Params(const nlohmann::json& object);

// Posts params (already Base64) to /tournament/<endpoint>.
Reply PostRaw(httplib::Client& client, const std::string& endpoint, const std::string& params,
              Form form = Form::UrlEncoded);

// Posts the object, encoded as the game does.
Reply Post(httplib::Client& client, const std::string& endpoint, const nlohmann::json& object,
           Form form = Form::UrlEncoded);

// A full join request for a device, as the game builds it (no social id).
[[nodiscard]] nlohmann::json JoinFields(const std::string& deviceId, int avatar = 5);

}  // namespace wire
