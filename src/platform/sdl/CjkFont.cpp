/*
 * Picks a font by testing paths in order, with the environment variable replacing the built-in
 * list.
 */
#include "platform/sdl/CjkFont.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform::sdl {

namespace {
// Where the distributions put Noto Sans CJK; the collection's first face covers Hangul,
// kana and Han.
constexpr std::array<std::string_view, 5> kCandidates = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
};

bool IsFile(const std::string& path) {
    std::error_code error;
    // With an error_code, a missing or inaccessible path gives false instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}
}  // namespace

std::optional<std::string> FindCjkFont() {
    // The test is for null, so a variable set to an empty string still rules out the list.
    if (const char* chosen = std::getenv("QM_CJK_FONT"); chosen != nullptr) {
        if (IsFile(chosen)) return std::string(chosen);
        return std::nullopt;
    }
    // Order is preference: the first existing file wins, with the serif face last.
    for (std::string_view candidate : kCandidates) {
        if (IsFile(std::string(candidate))) return std::string(candidate);
    }
    return std::nullopt;
}

}  // namespace platform::sdl
