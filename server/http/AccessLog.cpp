/*
 * Writes one escaped line per request through spdlog, either to the default logger or to a
 * size-rotated file of its own. The constructor picks the logger once; Write then formats into it,
 * passing text from the request through Escape first. When the log is disabled logger_ stays null,
 * so Write and Flush test before using it.
 */
#include "http/AccessLog.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

namespace {

constexpr std::size_t kMaxLogged = 512;  // characters of a target kept in the log

}  // namespace

AccessLog::AccessLog(const HttpSettings& settings) : enabled_(settings.accessLog) {
    if (!enabled_) return;
    if (settings.accessLogFile.empty()) {
        logger_ = spdlog::default_logger();
        return;
    }
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        settings.accessLogFile, static_cast<std::size_t>(settings.accessLogMaxMegabytes) * 1024 * 1024,
        static_cast<std::size_t>(settings.accessLogFiles));
    logger_ = std::make_shared<spdlog::logger>("access", std::move(sink));
    logger_->set_pattern("%Y-%m-%dT%H:%M:%S.%e %v");
    logger_->set_level(spdlog::level::info);
    // Info lines don't trigger a flush, so recent ones may sit in the buffer until Flush or the
    // destructor runs.
    logger_->flush_on(spdlog::level::warn);
}

AccessLog::~AccessLog() { Flush(); }

void AccessLog::Flush() const {
    // The default logger is shared with the rest of the program, so its flushing is left alone
    // here.
    if (logger_ && logger_ != spdlog::default_logger()) logger_->flush();
}

std::string AccessLog::Escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), kMaxLogged) + 8);
    for (std::size_t i = 0; i < text.size() && i < kMaxLogged; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            // The high nibble goes first: a newline, 0x0a, becomes \x0a. Escaping the backslash
            // too keeps a literal "\x0a" distinguishable from it.
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    if (text.size() > kMaxLogged) out += "...";
    return out;
}

void AccessLog::Write(std::string_view address, std::string_view method, std::string_view target,
                      int httpStatus, int status, double seconds) const {
    if (!enabled_) return;
    logger_->info("access {} \"{} {}\" {} {} {:.3f}ms", Escape(address), Escape(method), Escape(target),
                  httpStatus, status, seconds * 1000.0);
}
