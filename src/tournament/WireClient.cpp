/*
 * Packs a JSON object into a single form field, posts it and reduces the HTTP result to a body or
 * nothing. Sending builds on the static helpers, so the exact request can be produced without a
 * network.
 */
#include "tournament/WireClient.h"

#include <utility>

#include "shell/QeMisc.h"

namespace tournament {

std::string WireClient::PrintCompact(const nlohmann::ordered_json& fields) {
    return fields.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

platform::HttpFormPost WireClient::BuildPost(const std::string& url, const nlohmann::ordered_json& fields) {
    platform::HttpFormPost post;
    post.url = url;
    post.fieldName = kFieldName;
    post.fieldValue = QeMisc::EncodeBase64(PrintCompact(fields));
    // The limit applies to the encoded text: 192 bytes of JSON make 256 Base64 characters and
    // still go URL-encoded.
    post.kind = post.fieldValue.size() <= kUrlEncodedMaxLength ? platform::FormKind::UrlEncoded
                                                               : platform::FormKind::Multipart;
    return post;
}

void WireClient::SendPost(const std::string& url, const nlohmann::ordered_json& fields,
                          PostCallback callback) {
    // The callback is moved into the handler because the answer arrives after this call has
    // returned.
    http_.Post(BuildPost(url, fields), [callback = std::move(callback)](platform::HttpResult result) {
        if (!callback) {
            return;
        }
        if (Delivers(result.status)) {
            callback(std::move(result.body));
        } else {
            callback(std::nullopt);
        }
    });
}

}  // namespace tournament
