#pragma once

#include <functional>
#include <string>

namespace platform {

// How the one form field of a POST is put into the body.
enum class FormKind {
    UrlEncoded,  // "application/x-www-form-urlencoded": name=value, value percent-encoded
    Multipart,   // "multipart/form-data": one part named after the field
};

// A form POST with exactly one field.
struct HttpFormPost {
    std::string url;
    FormKind kind = FormKind::UrlEncoded;
    std::string fieldName;
    std::string fieldValue;
};

// A GET of one address.
struct HttpGet {
    std::string url;
};

// The outcome of one request. `status` is the HTTP status code of a finished exchange,
// or 0 when none was received (connection failure, time-out, abort, shutdown); then
// `error` says why, for diagnostics only.
struct HttpResult {
    long status = 0;
    std::string body;
    std::string error;

    [[nodiscard]] bool Finished() const { return status != 0; }
};

using HttpCallback = std::function<void(HttpResult)>;

// Asynchronous HTTP client for form POSTs and GETs. Post and Get return at once; the callback runs on
// the main thread (posted to the client's main-thread queue) exactly once per request,
// also when the request fails, times out or is aborted by the client's shutdown or
// destruction. A null callback is allowed; its result is dropped.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual void Post(HttpFormPost request, HttpCallback callback) = 0;
    virtual void Get(HttpGet request, HttpCallback callback) = 0;
};

}  // namespace platform
