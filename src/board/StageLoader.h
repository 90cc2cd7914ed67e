#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/Stage.h"
#include "platform/ResourceStore.h"

// Loads level files from the resource store by level number.
namespace StageLoader {

// The resource entry of level `stage`: "Stages/stage_{0}".
[[nodiscard]] std::string EntryName(std::int32_t stage);

// Reads and parses the level file of `stage`. Every call parses again and returns a
// record of its own. Returns none when there is no entry, the text is empty, or it is
// not a level the game plays (StageFile::Load: not a level file, above the size limit,
// a board size outside 5 to 15, no lines, an index off the board); that last case is
// one log line with the file (or entry) name and the reason.
[[nodiscard]] std::optional<Stage> GetStageData(platform::ResourceStore& resources, std::int32_t stage);

}  // namespace StageLoader
