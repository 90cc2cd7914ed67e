/*
 * Plays the game client for the tests and turns whatever comes back into a Reply. An object passes
 * through Params into Base64 text, and PostRaw sends that text and fills in either the transport
 * error or the HTTP status with the parsed body.
 */
#include "support/Wire.h"

#include "api/Base64.h"

namespace wire {

int Reply::Status() const {
    // The lookups below use the const operator[], which has no defined result for a missing key,
    // so each contains check has to come before the lookup it guards.
    if (!body.is_object() || !body.contains("result_packet") || !body["result_packet"].is_object() ||
        !body["result_packet"].contains("status")) {
        return -1000;
    }
    return body["result_packet"]["status"].get<int>();
}

std::string Params(const nlohmann::json& object) { return EncodeBase64(object.dump()); }

Reply PostRaw(httplib::Client& client, const std::string& endpoint, const std::string& params, Form form) {
    const std::string path = "/tournament/" + endpoint;
    Reply reply;
    auto finish = [&](httplib::Result result) {
        if (!result) {
            reply.error = httplib::to_string(result.error());
            return;
        }
        reply.http = result->status;
        // The false turns off parse exceptions, so an answer that is not JSON still gives a Reply,
        // and its Status() is -1000.
        reply.body = nlohmann::json::parse(result->body, nullptr, false);
    };
    if (form == Form::UrlEncoded) {
        finish(client.Post(path, httplib::Params{{"params", params}}));
    } else {
        finish(client.Post(path, httplib::MultipartFormDataItems{{"params", params, "", ""}}));
    }
    return reply;
}

Reply Post(httplib::Client& client, const std::string& endpoint, const nlohmann::json& object, Form form) {
    return PostRaw(client, endpoint, Params(object), form);
}

nlohmann::json JoinFields(const std::string& deviceId, int avatar) {
    nlohmann::ordered_json fields;
    fields["level"] = 12;
    fields["country"] = "DE";
    fields["avatar"] = avatar;
    fields["device_id"] = deviceId;
    fields["device_model"] = "Pixel 7";
    fields["platform"] = "Android";
    fields["device_os"] = "Android OS 14 / API-34";
    fields["os_version"] = "14";
    fields["language"] = "English";
    fields["bundle_id"] = "com.quillmere.game";
    fields["app_version"] = "1.0.0";
    return nlohmann::json::parse(fields.dump());
}

}  // namespace wire
