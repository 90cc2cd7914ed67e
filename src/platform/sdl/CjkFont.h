#pragma once

#include <optional>
#include <string>

namespace platform::sdl {

// The system's CJK font file (Noto Sans CJK, as the Debian package fonts-noto-cjk
// installs it), or none. $QM_CJK_FONT, when set, is the only candidate: a file there is
// used, anything else means "no CJK font" (how a run without one is tried out).
[[nodiscard]] std::optional<std::string> FindCjkFont();

}  // namespace platform::sdl
