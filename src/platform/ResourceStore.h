#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The app's read-only resources by entry name ("Stages/stage_12", "Templates/GAME_CELL",
// "Sounds/SFX/Linked"), without a file extension. Main thread only.
class ResourceStore {
public:
    virtual ~ResourceStore() = default;

    // The entry's text, or none when there is no such entry or it cannot be read.
    [[nodiscard]] virtual std::optional<std::string> LoadText(std::string_view name) = 0;
    // The path of the entry's file on disk (pictures, sounds, fonts), or none.
    [[nodiscard]] virtual std::optional<std::string> ResolvePath(std::string_view name) = 0;
};

}  // namespace platform
