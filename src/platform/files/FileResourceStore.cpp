/*
 * Turns entry names without extension into files under a root folder. Both public lookups go
 * through Resolve, which checks the name before it probes the disk; LoadText then reads the whole
 * file, while ResolvePath hands back only the path. An entry that is not found gives an empty
 * result without a log line, unlike a refused name or a failed read.
 */
#include "platform/files/FileResourceStore.h"

#include <spdlog/spdlog.h>

#include <array>
#include <fstream>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Order matters: an entry with both a .json and a .txt file is served as the .json.
constexpr std::array<std::string_view, 8> kExtensions = {".json", ".txt", ".svg", ".png",
                                                         ".wav",  ".ogg", ".ttf", ".otf"};

// The name as a quoted log text with control bytes written as \xNN, so a refused name
// cannot break the log line.
std::string Printable(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // As a signed char, a byte above 0x7F would be negative and pass for a control byte. UTF-8
        // text is thus kept, while a newline becomes \x0a.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            constexpr std::string_view kHex = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4U];
            out += kHex[byte & 0x0FU];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

FileResourceStore::FileResourceStore(std::filesystem::path root) : root_(std::move(root)) {}

bool FileResourceStore::IsSafeName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (c == '\0' || c == '\\') {
            return false;
        }
    }
    std::size_t start = 0;
    // The `<=` lets a trailing slash be seen: for "a/" the second round starts at 2, the size,
    // finds an empty part and refuses the name.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> FileResourceStore::Resolve(std::string_view name) {
    if (!IsSafeName(name)) {
        if (refusedLogged_.emplace(name).second) {
            spdlog::warn(
                "resource name {} refused: entry names are relative paths inside the resource folder",
                Printable(name));
        }
        return std::nullopt;
    }
    std::filesystem::path base = root_ / std::filesystem::path(name);
    for (std::string_view extension : kExtensions) {
        std::filesystem::path candidate = base;
        // Appending keeps dots in the name: "a.b" becomes "a.b.json", where replace_extension
        // would give "a.json".
        candidate += extension;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> FileResourceStore::ResolvePath(std::string_view name) {
    auto path = Resolve(name);
    if (!path) {
        return std::nullopt;
    }
    return path->string();
}

std::optional<std::string> FileResourceStore::LoadText(std::string_view name) {
    auto path = Resolve(name);
    if (!path) {
        return std::nullopt;
    }
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(*path, error);
    std::ifstream in(*path, std::ios::binary);
    std::string text;
    // On failure file_size returns the largest uintmax_t, so the resize must wait for this check.
    if (!error && in) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(size));
    }
    // A file that shrank after its size was taken gives a short count and is rejected, not
    // returned with zero bytes at the end.
    if (error || !in || in.gcount() != static_cast<std::streamsize>(size)) {
        spdlog::warn("resource {} cannot be read", path->string());
        return std::nullopt;
    }
    return text;
}

}  // namespace platform
