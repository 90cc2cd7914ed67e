/*
 * Routes the engine's log lines through spdlog's default logger and decides where that logger
 * writes. A static initializer installs the standard error logger at startup; a LogCapture swaps
 * in one that stores messages in memory and puts the previous one back when destroyed. Since the
 * default logger is shared by the process, captures that overlap must end in reverse order.
 */
#include "engine/Log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace engine {

namespace {

spdlog::level::level_enum ToSpdlog(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

// spdlog's own default logger writes to standard output; replace it before main().
[[maybe_unused]] const bool kStandardErrorLogInstalled = [] {
    UseStandardErrorLog();
    return true;
}();

}  // namespace

// The line is passed as an argument and not as the pattern, so braces in it are printed as they
// are.
void Log(LogLevel level, std::string_view line) { spdlog::default_logger_raw()->log(ToSpdlog(level), "{}", line); }

void UseStandardErrorLog() {
    auto logger = std::make_shared<spdlog::logger>("quillmere", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    logger->set_pattern("[%l] %v");
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(std::move(logger));
}

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

protected:
    // The base class calls this with mutex_ already held, so locking here would deadlock. The
    // payload is only a view, hence the copy.
    void sink_it_(const spdlog::details::log_msg& message) override {
        lines_.emplace_back(message.payload.begin(), message.payload.end());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

LogCapture::LogCapture() : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    // Trace is the lowest level, so messages that the standard logger would drop are captured too.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
}

LogCapture::~LogCapture() { spdlog::set_default_logger(previous_); }

std::vector<std::string> LogCapture::lines() const { return sink_->Lines(); }

bool LogCapture::Contains(std::string_view text) const {
    // Lines are searched one by one, so text spanning two messages is not found.
    for (const auto& line : sink_->Lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void LogCapture::Clear() { sink_->Clear(); }

}  // namespace engine
