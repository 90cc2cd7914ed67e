#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

// Receives every diagnostic line, without a trailing newline.
using LogSink = std::function<void(LogLevel, std::string_view)>;

// Writes one diagnostic line to the current sink (stderr unless replaced). Main thread
// or any thread: the sink is called under a lock.
void Log(LogLevel level, std::string_view line);

// Replaces the sink; an empty sink restores stderr. Returns the previous sink.
LogSink SetLogSink(LogSink sink);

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

// Captures every line logged while it lives (tests); restores the previous sink after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    // True when some captured line contains `text`.
    [[nodiscard]] bool Contains(std::string_view text) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace engine
