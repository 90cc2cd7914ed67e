#include "board/StageLoader.h"

#include "board/StageFile.h"
#include "engine/Log.h"

namespace StageLoader {

std::string EntryName(std::int32_t stage) { return "Stages/stage_" + std::to_string(stage); }

std::optional<Stage> GetStageData(platform::ResourceStore& resources, std::int32_t stage) {
    const std::string name = EntryName(stage);
    // A level on disk is read with the size limit, so an oversized file costs nothing;
    // a store without files gives its text directly.
    std::string error;
    std::optional<std::string> text;
    std::string shownName = name;
    if (auto path = resources.ResolvePath(name)) {
        shownName = *path;
        text = StageFile::ReadText(*path, &error);
        if (!text) {
            engine::LogWarning("{}: {}; the level is skipped", shownName, error);
            return std::nullopt;
        }
    } else {
        text = resources.LoadText(name);
    }
    if (!text || text->empty()) {
        return std::nullopt;
    }
    auto parsed = StageFile::Load(*text, &error);
    if (!parsed) {
        engine::LogWarning("{}: {}; the level is skipped", shownName, error);
    }
    return parsed;
}

}  // namespace StageLoader
