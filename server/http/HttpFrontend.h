#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "api/StatusCode.h"
#include "http/HttpSettings.h"
#include "http/Metrics.h"
#include "http/RateLimiter.h"
#include "service/TournamentService.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// The HTTP face of the server: routes the eight POST endpoints, /healthz, /metrics and
// /remote_config; reads the "params" form field (URL-encoded or multipart); applies the
// per-address rate limit; writes one access-log line per request and records metrics.
// Answer() is the one place where every refusal becomes the JSON answer.
class HttpFrontend {
public:
    HttpFrontend(const HttpSettings& settings, TournamentService& service, Metrics& metrics,
                 RateLimiter& limiter);

    // Registers every route and handler on `server`.
    void Install(httplib::Server& server);

private:
    void ServeTournament(const httplib::Request& req, httplib::Response& res);
    // Writes the refusal as {"result_packet":{"status":..,"message":..}} with its HTTP status.
    static void Answer(httplib::Response& res, StatusCode code, const std::string& message);
    void Log(const httplib::Request& req, int httpStatus, int status, double seconds) const;

    const HttpSettings& settings_;
    TournamentService& service_;
    Metrics& metrics_;
    RateLimiter& limiter_;
    std::string remoteConfigBody_;
};
