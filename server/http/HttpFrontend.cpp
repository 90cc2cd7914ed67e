/*
 * Turns a parsed request into a response and reports it to the metrics and the access log. Handle
 * passes POSTs under /tournament/ to ServeTournament and answers the other paths itself.
 * ServeTournament resolves the endpoint, applies the limits, extracts and decodes "params" and
 * calls the service; failures travel as exceptions to its catch blocks, which build the answer.
 * Refuse makes the same kind of answer for requests that were turned away before Handle. An answer
 * carries two numbers, the HTTP status and the result status inside the body, and they need not
 * agree.
 */
#include "http/HttpFrontend.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

#include "api/Answers.h"
#include "api/ApiError.h"
#include "api/RequestDecoder.h"
#include "http/ClientAddress.h"
#include "db/Session.h"
#include "http/AddressKey.h"
#include "http/FormFields.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int StatusOfBody(const std::string& body) {
    // The access log and metrics want the answer's status without a second parse.
    const auto at = body.find("\"status\":");
    // 0 also comes out when the value is text: for the health answer, atoi meets a quote and
    // returns 0. The offset 9 is the length of `"status":`.
    if (at == std::string::npos) return 0;
    return std::atoi(body.c_str() + at + 9);
}

HttpResponse Json(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

}  // namespace

// The services and settings are kept by reference and must outlive this object. The remote config
// is dumped to text once here, so a later change to the settings does not reach /remote_config.
HttpFrontend::HttpFrontend(const HttpSettings& settings, TournamentService& service, Metrics& metrics,
                           RateLimiter& limiter, UnknownIdBudget& unknownIds)
    : settings_(settings),
      service_(service),
      metrics_(metrics),
      limiter_(limiter),
      unknownIds_(unknownIds),
      accessLog_(settings),
      remoteConfigBody_(settings.remoteConfig.dump()) {}

HttpResponse HttpFrontend::Answer(StatusCode code, const std::string& message) {
    HttpResponse response = Json(HttpStatusOf(code), ErrorToJson(static_cast<int>(code), message).dump());
    if (code == StatusCode::RateLimited) response.retryAfter = "1";
    return response;
}

HttpResponse HttpFrontend::Handle(const HttpRequest& req) {
    // rfind with position 0 can match only at the start, which makes it a prefix test. Other
    // methods on these paths fall through to the unknown-path answer.
    if (req.method == "POST" && req.path.rfind("/tournament/", 0) == 0) return ServeTournament(req);
    HttpResponse response;
    // HEAD is GET without the body (balancers probe /healthz with either).
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (get && req.path == "/healthz") {
        response = Health(req);
    } else if (get && req.path == "/metrics") {
        response.contentType = "text/plain; version=0.0.4";
        response.body = metrics_.Render();
        response.headOnly = req.method == "HEAD";
        return response;  // scrapes stay out of the access log
    } else if (get && req.path == "/remote_config") {
        response.body = remoteConfigBody_;
    } else {
        response = Answer(StatusCode::UnknownPath, std::string(DescribeStatus(StatusCode::UnknownPath)));
        // The last slot is the shared one for requests that belong to no endpoint.
        metrics_.Record(Metrics::kSlots - 1, response.status, static_cast<int>(StatusCode::UnknownPath), 0);
    }
    accessLog_.Write(ClientAddress(req, settings_.trustedProxies), req.method, req.target, response.status,
                     StatusOfBody(response.body), 0);
    // The body stays filled: Serialize needs its size for Content-Length and leaves out only the
    // text.
    response.headOnly = req.method == "HEAD";
    return response;
}

HttpResponse HttpFrontend::Health(const HttpRequest&) {
    try {
        // A failed check is signalled by an exception. Its text goes to the log only, while the
        // client gets a fixed message.
        service_.CheckDatabase();
        return Json(200, R"({"status":"ok","database":"ok"})");
    } catch (const std::exception& error) {
        spdlog::error("health check: database: {}", error.what());
        return Json(503, R"({"status":"unavailable","database":"unreachable"})");
    }
}

HttpResponse HttpFrontend::Refuse(const HttpRequest& partial, int httpStatus, const std::string& reason) {
    StatusCode code = StatusCode::MalformedRequest;
    if (httpStatus == 413) code = StatusCode::BodyTooLarge;
    if (httpStatus == 429 || httpStatus == 503) code = StatusCode::RateLimited;
    HttpResponse response = Answer(code, reason);
    // Replaces the HTTP status that Answer derived from the code, since several refusals share one
    // code: a 431 goes out as 431 with MalformedRequest in its body.
    response.status = httpStatus;
    // The refused request may be only partly read, so the bytes that follow cannot be taken for
    // the start of a new one.
    response.close = true;
    if (httpStatus == 503) response.retryAfter = "1";
    // Connections refused at accept have no request; the connection layer counts them.
    if (!partial.method.empty() || !partial.target.empty()) {
        metrics_.Record(Metrics::kSlots - 1, httpStatus, static_cast<int>(code), 0);
        accessLog_.Write(ClientAddress(partial, settings_.trustedProxies), partial.method, partial.target, httpStatus, static_cast<int>(code),
                         0);
    }
    return response;
}

HttpResponse HttpFrontend::ServeTournament(const HttpRequest& req) {
    const auto start = std::chrono::steady_clock::now();
    const auto endpoint = EndpointFromPath(req.path);
    const std::size_t slot = endpoint ? static_cast<std::size_t>(*endpoint) : Metrics::kSlots - 1;
    const std::string client = ClientAddress(req, settings_.trustedProxies);
    // The limits count by this key, while the log line below shows the client address itself.
    const std::string address = AddressKey(client);
    HttpResponse response;
    try {
        // Thrown inside the try block so that an unknown endpoint is still answered, counted and
        // logged like the rest.
        if (!endpoint) throw ApiError(StatusCode::UnknownPath);
        // Both checks come before the body is parsed, so a refused request costs no decoding. When
        // the limiter refuses, "||" stops there and Admit is not called.
        if (!limiter_.Allow(address) || !unknownIds_.Admit(address)) throw ApiError(StatusCode::RateLimited);

        const std::string* contentType = req.Find("Content-Type");
        std::optional<std::string> params;
        if (contentType != nullptr && form::IsMultipart(*contentType)) {
            params = form::MultipartField(*contentType, req.body, "params");
        } else {
            params = form::UrlEncodedField(req.body, "params");
        }
        if (!params) throw ApiError(StatusCode::MalformedRequest, "no params field");
        // Form decoding turns an unescaped "+" into a space; Base64 has no spaces.
        std::replace(params->begin(), params->end(), ' ', '+');

        const Request request = RequestDecoder::Decode(*endpoint, *params);
        const auto answer = service_.Handle(*endpoint, request);
        response = Json(200, AnswerToText(answer));
    } catch (const ApiError& error) {
        // Feeds the budget that Admit consults above. It must use the same address key, or the
        // penalty would miss the client's next request.
        if (error.Code() == StatusCode::UnknownUser) unknownIds_.NoteUnknown(address);
        response = Answer(error.Code(), error.what());
    } catch (const DbError& error) {
        // The database's own message stays in the log; the client sees only the general
        // description of the status.
        spdlog::error("database: {}", error.what());
        response = Answer(StatusCode::StorageUnavailable, std::string(DescribeStatus(StatusCode::StorageUnavailable)));
    } catch (const std::exception& error) {
        // The path comes from the client, so it is escaped before it enters the log.
        spdlog::error("{} failed: {}", AccessLog::Escape(req.path), error.what());
        response = Answer(StatusCode::Internal, std::string(DescribeStatus(StatusCode::Internal)));
    }
    const double seconds = SecondsSince(start);
    // Read from the finished body, so successes and failures are recorded the same way, whichever
    // branch built the answer.
    const int status = StatusOfBody(response.body);
    metrics_.Record(slot, response.status, status, seconds);
    accessLog_.Write(client, req.method, req.target, response.status, status, seconds);
    return response;
}
