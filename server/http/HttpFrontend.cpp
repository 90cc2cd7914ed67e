#include "http/HttpFrontend.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string_view>

#include "api/ApiError.h"
#include "api/RequestDecoder.h"
#include "http/ClientAddress.h"
#include "db/Session.h"

namespace {

constexpr const char* kJson = "application/json";

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int StatusOfBody(const std::string& body) {
    // The access log and metrics want the answer's status without a second parse.
    const auto at = body.find("\"status\":");
    if (at == std::string::npos) return 0;
    return std::atoi(body.c_str() + at + 9);
}

// The value of `name` in an application/x-www-form-urlencoded body. Splits each pair at
// its first "=", so an unescaped "=" of Base64 padding stays part of the value.
std::optional<std::string> FormField(const std::string& body, std::string_view name) {
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string_view pair(body.data() + start, end - start);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            const std::string_view raw = pair.substr(equals + 1);
            std::string value;
            value.reserve(raw.size());
            for (std::size_t i = 0; i < raw.size(); ++i) {
                const char c = raw[i];
                if (c == '+') {
                    value.push_back(' ');
                } else if (c == '%' && i + 2 < raw.size() &&
                           std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                           std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    value.push_back(
                        static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16)));
                    i += 2;
                } else {
                    value.push_back(c);
                }
            }
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

HttpFrontend::HttpFrontend(const HttpSettings& settings, TournamentService& service, Metrics& metrics,
                           RateLimiter& limiter)
    : settings_(settings),
      service_(service),
      metrics_(metrics),
      limiter_(limiter),
      remoteConfigBody_(settings.remoteConfig.dump()) {}

void HttpFrontend::Answer(httplib::Response& res, StatusCode code, const std::string& message) {
    res.status = HttpStatusOf(code);
    res.set_content(ErrorToJson(static_cast<int>(code), message).dump(), kJson);
}

void HttpFrontend::Log(const httplib::Request& req, int httpStatus, int status, double seconds) const {
    if (!settings_.accessLog) return;
    spdlog::info("access {} \"{} {}\" {} {} {:.3f}ms", ClientAddress(req, settings_.trustedProxies), req.method, req.path, httpStatus,
                 status, seconds * 1000.0);
}

void HttpFrontend::Install(httplib::Server& server) {
    server.set_payload_max_length(static_cast<std::size_t>(settings_.maxBodyBytes));

    server.Post(R"(/tournament/.*)",
                [this](const httplib::Request& req, httplib::Response& res) { ServeTournament(req, res); });

    server.Get("/healthz", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(R"({"status":"ok"})", kJson);
        Log(req, 200, 0, 0);
    });

    server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(metrics_.Render(), "text/plain; version=0.0.4");
    });

    server.Get("/remote_config", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(remoteConfigBody_, kJson);
        Log(req, 200, 0, 0);
    });

    // Anything the routes above did not answer: unknown paths, bodies over the limit,
    // requests httplib could not read. Only fills in answers that have no body yet.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const int http = res.status;
            StatusCode code = StatusCode::MalformedRequest;
            if (http == 404) code = StatusCode::UnknownPath;
            if (http == 405) code = StatusCode::UnknownPath;
            if (http == 413) code = StatusCode::BodyTooLarge;
            if (http >= 500) code = StatusCode::Internal;
            Answer(res, code, std::string(DescribeStatus(code)));
            // Keep the status httplib chose (405 stays 405), the body says the rest.
            res.status = http;
            metrics_.Record(Metrics::kSlots - 1, http, static_cast<int>(code), 0);
            Log(req, http, static_cast<int>(code), 0);
            return httplib::Server::HandlerResponse::Handled;
        }));

    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown";
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            spdlog::error("unhandled exception in a request: {}", what);
            Answer(res, StatusCode::Internal, std::string(DescribeStatus(StatusCode::Internal)));
        });
}

void HttpFrontend::ServeTournament(const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    const auto endpoint = EndpointFromPath(req.path);
    const std::size_t slot = endpoint ? static_cast<std::size_t>(*endpoint) : Metrics::kSlots - 1;
    try {
        if (!endpoint) throw ApiError(StatusCode::UnknownPath);
        if (!limiter_.Allow(ClientAddress(req, settings_.trustedProxies))) throw ApiError(StatusCode::RateLimited);

        std::string params;
        if (req.is_multipart_form_data()) {
            if (!req.has_file("params")) throw ApiError(StatusCode::MalformedRequest, "no params field");
            params = req.get_file_value("params").content;
        } else {
            auto field = FormField(req.body, "params");
            if (!field) throw ApiError(StatusCode::MalformedRequest, "no params field");
            params = std::move(*field);
        }
        // Form decoding turns an unescaped "+" into a space; Base64 has no spaces.
        std::replace(params.begin(), params.end(), ' ', '+');

        const Request request = RequestDecoder::Decode(*endpoint, params);
        const auto answer = service_.Handle(*endpoint, request);
        res.status = 200;
        res.set_content(AnswerToText(answer), kJson);
    } catch (const ApiError& error) {
        Answer(res, error.Code(), error.what());
    } catch (const DbError& error) {
        spdlog::error("database: {}", error.what());
        Answer(res, StatusCode::StorageUnavailable,
               std::string(DescribeStatus(StatusCode::StorageUnavailable)));
    } catch (const std::exception& error) {
        spdlog::error("{} failed: {}", req.path, error.what());
        Answer(res, StatusCode::Internal, std::string(DescribeStatus(StatusCode::Internal)));
    }
    const double seconds = SecondsSince(start);
    const int status = StatusOfBody(res.body);
    metrics_.Record(slot, res.status, status, seconds);
    Log(req, res.status, status, seconds);
}
