#include "board/StageLoader.h"

#include "board/StageFile.h"
#include "engine/Log.h"

namespace StageLoader {

std::string EntryName(std::int32_t stage) { return "Stages/stage_" + std::to_string(stage); }

std::optional<Stage> GetStageData(platform::ResourceStore& resources, std::int32_t stage) {
    const std::string name = EntryName(stage);
    auto text = resources.LoadText(name);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::string error;
    auto parsed = StageFile::Parse(*text, &error);
    if (!parsed) {
        engine::LogWarning("{}: {}; the level is skipped", name, error);
    }
    return parsed;
}

}  // namespace StageLoader
