#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform {

// Appends one JSON object per line to a log file, each starting with "time" (UTC,
// "2026-12-24T21:04:07.123Z"). The file (and its folder) is opened on the first record,
// so a log nobody writes to is never created. When it cannot be opened or written, one
// error line names it and every later record is dropped: the game goes on without it. Used by the analytics
// and attribution log files.
class AnalyticsLineWriter {
public:
    // Milliseconds since 1970-01-01 UTC; the system clock unless a test or a headless
    // run passes its own.
    using NowUnixMillis = std::function<std::int64_t()>;

    // `what` names the log in the error line ("analytics log").
    AnalyticsLineWriter(std::filesystem::path path, std::string what, NowUnixMillis now = {});
    ~AnalyticsLineWriter();
    AnalyticsLineWriter(const AnalyticsLineWriter&) = delete;
    AnalyticsLineWriter& operator=(const AnalyticsLineWriter&) = delete;

    // Writes {"time": ..., then the fields of `record`} as one line and flushes it.
    void Append(const nlohmann::ordered_json& record);

    // False once the file could not be opened or written.
    [[nodiscard]] bool writable() const { return !opened_ || file_ != nullptr; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // The UTC time `unixMillis` as "yyyy-MM-ddTHH:mm:ss.fffZ".
    [[nodiscard]] static std::string UtcTimestamp(std::int64_t unixMillis);

private:
    bool Open();
    void Fail(std::string_view reason);

    std::filesystem::path path_;
    std::string what_;
    NowUnixMillis now_;
    std::FILE* file_ = nullptr;
    bool opened_ = false;
};

}  // namespace platform
