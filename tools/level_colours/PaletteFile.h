#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ColourVision.h"

// The pair colours of the board: the "cellColor" list of the SpritePool template
// (found anywhere in the JSON document), each "#rrggbb".
namespace PaletteFile {

// The colours of the file, in pair order; none with a one-line reason in *error when
// the file cannot be read, is not JSON, has no "cellColor" list or an entry that is not
// "#rrggbb".
[[nodiscard]] std::optional<std::vector<ColourVision::Rgb>> Read(const std::string& path, std::string* error);

}  // namespace PaletteFile
