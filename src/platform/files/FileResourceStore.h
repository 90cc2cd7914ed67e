#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/ResourceStore.h"

namespace platform {

// Resources read from a folder on disk. The entry "Stages/stage_12" is the first regular
// file among root/Stages/stage_12 + .json, .txt, .svg, .png, .wav, .ogg, .ttf, .otf.
// A name that could leave the root (a ".." or "." part, a leading or doubled "/", a
// backslash or a NUL) is refused without touching the disk; each refused name is logged once.
class FileResourceStore final : public ResourceStore {
public:
    explicit FileResourceStore(std::filesystem::path root);

    [[nodiscard]] std::optional<std::string> LoadText(std::string_view name) override;
    [[nodiscard]] std::optional<std::string> ResolvePath(std::string_view name) override;

    [[nodiscard]] const std::filesystem::path& Root() const { return root_; }
    // True when `name` is a well-formed entry name that stays inside the root.
    [[nodiscard]] static bool IsSafeName(std::string_view name);

private:
    std::optional<std::filesystem::path> Resolve(std::string_view name);

    std::filesystem::path root_;
    std::set<std::string, std::less<>> refusedLogged_;
};

}  // namespace platform
