/*
 * Reads whole files and replaces them by way of a temporary file, using POSIX calls for the write.
 * Write keeps a strict order: create the folder, fill the temporary file, sync it if asked, close
 * it, rename it. Only the rename touches the target, and a failure after the open removes the
 * temporary file.
 */
#include "platform/local/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform::DurableFile {

std::optional<std::string> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    // An empty file sets a fail flag on buffer, not badbit on in, so it gives an empty string
    // instead of none.
    if (in.bad()) return std::nullopt;
    return buffer.str();
}

bool Write(const std::filesystem::path& path, std::string_view text, std::string* error, bool sync) {
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return fail("cannot create " + path.parent_path().string() + ": " + ec.message());
    }
    // Beside the target, because rename cannot cross file systems.
    const std::filesystem::path temp = path.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot write " + temp.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take only part of the text: if 4096 of 10000 bytes went through, the next
        // round continues at offset 4096.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, since close and unlink may overwrite errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return fail("cannot write " + temp.string() + ": " + why);
        }
        written += static_cast<std::size_t>(n);
    }
    const bool synced = !sync || ::fsync(fd) == 0;
    // Kept for the same reason: the close below may change errno, and a sync failure is the one to
    // report.
    const std::string syncError = synced ? std::string() : std::strerror(errno);
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        const std::string why = synced ? std::string(std::strerror(errno)) : syncError;
        ::unlink(temp.c_str());
        return fail("cannot flush " + temp.string() + ": " + why);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail("cannot replace " + path.string() + ": " + why);
    }
    return true;
}

}  // namespace platform::DurableFile
