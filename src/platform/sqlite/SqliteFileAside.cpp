#include "platform/sqlite/SqliteFileAside.h"

#include <chrono>
#include <ctime>
#include <system_error>

namespace platform {

namespace {

std::string UtcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, const std::string& suffix) {
    return std::filesystem::path(path.string() + suffix);
}

}  // namespace

std::optional<std::filesystem::path> MoveStoreAside(const std::filesystem::path& path, std::string& error) {
    const std::string base = ".damaged-" + UtcStamp();
    std::filesystem::path aside = WithSuffix(path, base);
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(aside, ec) || std::filesystem::exists(WithSuffix(aside, "-wal"), ec);
         ++n) {
        aside = WithSuffix(path, base + "-" + std::to_string(n));
    }
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    // A log with frames may hold the latest values: keep it beside the file. An empty one
    // (left by the failed open) holds nothing.
    const std::filesystem::path wal = WithSuffix(path, "-wal");
    const auto walSize = std::filesystem::file_size(wal, ec);
    if (!ec && walSize > 0) {
        std::filesystem::rename(wal, WithSuffix(aside, "-wal"), ec);
    }
    std::filesystem::remove(wal, ec);  // never replayed onto the fresh store
    std::filesystem::remove(WithSuffix(path, "-shm"), ec);
    return aside;
}

}  // namespace platform
