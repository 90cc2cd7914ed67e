#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace engine {

enum class LogLevel { Info, Warning, Error };

// Writes one diagnostic line through spdlog's default logger, the one logging path of
// the game, its platform backends and the tools. Any thread.
void Log(LogLevel level, std::string_view line);

// Makes the default logger write "[level] text" lines to standard error, so standard
// output stays free for a program's answers. Done before main() for every program that
// logs through this file; call it again after something replaced the default logger.
void UseStandardErrorLog();

template <class... Args>
void LogInfo(fmt::format_string<Args...> pattern, Args&&... args) {
    Log(LogLevel::Info, fmt::format(pattern, std::forward<Args>(args)...));
}
template <class... Args>
void LogWarning(fmt::format_string<Args...> pattern, Args&&... args) {
    Log(LogLevel::Warning, fmt::format(pattern, std::forward<Args>(args)...));
}
template <class... Args>
void LogError(fmt::format_string<Args...> pattern, Args&&... args) {
    Log(LogLevel::Error, fmt::format(pattern, std::forward<Args>(args)...));
}

// Captures every line logged through spdlog's default logger while it lives (engine,
// platform backends, game; tests), then restores the previous logger.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The captured messages, without level or time, oldest first.
    [[nodiscard]] std::vector<std::string> lines() const;
    // True when some captured line contains `text`.
    [[nodiscard]] bool Contains(std::string_view text) const;
    void Clear();

    class Sink;

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace engine
