#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "http/HttpSettings.h"

namespace spdlog {
class logger;
}

// One line per request: "access ADDRESS "METHOD TARGET" HTTP STATUS MILLISECONDSms".
// Into the main log, or into its own file rotated by size (accessLogFile). Text from
// the request is escaped, so a client cannot forge or break lines. Thread-safe.
class AccessLog {
public:
    explicit AccessLog(const HttpSettings& settings);
    ~AccessLog();

    void Write(std::string_view address, std::string_view method, std::string_view target, int httpStatus,
               int status, double seconds) const;

    void Flush() const;

    // Printable ASCII as it is, except '"' and '\\'; everything else as \xNN.
    [[nodiscard]] static std::string Escape(std::string_view text);

private:
    bool enabled_;
    std::shared_ptr<spdlog::logger> logger_;
};
