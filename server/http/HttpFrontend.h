#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "api/StatusCode.h"
#include "http/AccessLog.h"
#include "http/HttpMessage.h"
#include "http/HttpSettings.h"
#include "http/Metrics.h"
#include "http/RateLimiter.h"
#include "http/UnknownIdBudget.h"
#include "service/TournamentService.h"

// The HTTP face of the server: routes the eight POST endpoints, /healthz, /metrics and
// /remote_config; reads the "params" form field (URL-encoded or multipart); applies the
// per-address rate limit and the unknown-userId budget; writes one access-log line per
// request and records metrics. Every refusal becomes the same JSON answer here, those
// of the connection layer (EventServer) included.
class HttpFrontend {
public:
    HttpFrontend(const HttpSettings& settings, TournamentService& service, Metrics& metrics,
                 RateLimiter& limiter, UnknownIdBudget& unknownIds);

    // The answer to a complete request (runs on a worker thread).
    [[nodiscard]] HttpResponse Handle(const HttpRequest& req);

    // The answer to a request or connection the connection layer refused.
    [[nodiscard]] HttpResponse Refuse(const HttpRequest& partial, int httpStatus, const std::string& reason);

    // Writes buffered access-log lines to their file (called about once a second).
    void FlushLog() const { accessLog_.Flush(); }

private:
    HttpResponse ServeTournament(const HttpRequest& req);
    HttpResponse Health(const HttpRequest& req);
    // {"result_packet":{"status":..,"message":..}} with its HTTP status.
    static HttpResponse Answer(StatusCode code, const std::string& message);

    const HttpSettings& settings_;
    TournamentService& service_;
    Metrics& metrics_;
    RateLimiter& limiter_;
    UnknownIdBudget& unknownIds_;
    AccessLog accessLog_;
    std::string remoteConfigBody_;
};
