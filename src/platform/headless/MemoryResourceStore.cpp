/*
 * Answers lookups from two separate maps, so a name added with Put is not found by ResolvePath,
 * nor one added with PutPath by LoadText.
 */
#include "platform/headless/MemoryResourceStore.h"

namespace platform {

void MemoryResourceStore::Put(std::string_view name, std::string_view text) {
    texts_.insert_or_assign(std::string(name), std::string(text));
}

void MemoryResourceStore::PutPath(std::string_view name, std::string_view path) {
    paths_.insert_or_assign(std::string(name), std::string(path));
}

std::optional<std::string> MemoryResourceStore::LoadText(std::string_view name) {
    // The map's std::less<> comparator allows this search without building a std::string.
    auto it = texts_.find(name);
    if (it == texts_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::string> MemoryResourceStore::ResolvePath(std::string_view name) {
    auto it = paths_.find(name);
    if (it == paths_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace platform
