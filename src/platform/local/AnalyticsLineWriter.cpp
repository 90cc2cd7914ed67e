/*
 * Turns records into timestamped JSON lines and appends them to one file through C stdio. The
 * first Append opens the file, and file_ and opened_ together tell the three states apart: not
 * tried yet, open, and failed. A failed open or write leaves file_ null with opened_ set, so the
 * error is logged once and later calls to Append return early.
 */
#include "platform/local/AnalyticsLineWriter.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace platform {

namespace {
std::int64_t SystemNowUnixMillis() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}
}  // namespace

AnalyticsLineWriter::AnalyticsLineWriter(std::filesystem::path path, std::string what, NowUnixMillis now)
    : path_(std::move(path)),
      what_(std::move(what)),
      now_(now ? std::move(now) : NowUnixMillis(SystemNowUnixMillis)) {}

bool AnalyticsLineWriter::Open() {
    // Set before the attempt, so that a failed open also counts as tried and Append does not
    // repeat it for each record.
    opened_ = true;
    std::error_code error;
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), error);
        if (error) {
            Fail(error.message());
            return false;
        }
    }
    file_ = std::fopen(path_.c_str(), "ab");
    if (file_ == nullptr) {
        Fail(std::strerror(errno));
        return false;
    }
    return true;
}

AnalyticsLineWriter::~AnalyticsLineWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void AnalyticsLineWriter::Append(const nlohmann::ordered_json& record) {
    if (file_ == nullptr && (opened_ || !Open())) {
        return;
    }
    nlohmann::ordered_json line;
    // Set first because ordered_json keeps insertion order. A record field that is itself called
    // "time" would replace the value but stay in front.
    line["time"] = UtcTimestamp(now_());
    for (const auto& [key, value] : record.items()) {
        line[key] = value;
    }
    // Names and texts come from the game, but a bad byte must not make the line invalid.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    // Flushing each line hands it to the system at once, so a later crash of the game does not
    // lose it in the stdio buffer.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        Fail(std::strerror(errno));
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::string AnalyticsLineWriter::UtcTimestamp(std::int64_t unixMillis) {
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds(unixMillis)};
    // floor rounds towards the past, so times before 1970 work as well: -1 ms falls on day -1 and
    // gives 1969-12-31T23:59:59.999Z.
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss clock{instant - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}

void AnalyticsLineWriter::Fail(std::string_view reason) {
    spdlog::error("{} {} cannot be written ({}); its records are dropped for this run", what_, path_.string(),
                  reason);
}

}  // namespace platform
