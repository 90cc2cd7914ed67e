#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ResourceStore.h"

namespace platform {

// Resources held in memory for tests: entry name -> text, and optionally entry name ->
// a file path for entries that only exist as files (sounds, pictures).
class MemoryResourceStore final : public ResourceStore {
public:
    // Adds or replaces a text entry.
    void Put(std::string_view name, std::string_view text);
    // Adds or replaces an entry served as a path.
    void PutPath(std::string_view name, std::string_view path);

    [[nodiscard]] std::optional<std::string> LoadText(std::string_view name) override;
    [[nodiscard]] std::optional<std::string> ResolvePath(std::string_view name) override;

private:
    std::map<std::string, std::string, std::less<>> texts_;
    std::map<std::string, std::string, std::less<>> paths_;
};

}  // namespace platform
