#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// Where the desktop game keeps the player's files: $XDG_DATA_HOME/quillmere when that
// is an absolute path, otherwise ~/.local/share/quillmere (home from $HOME or the
// password database), otherwise ./quillmere-data. The folder is not created here.
[[nodiscard]] std::filesystem::path DefaultUserDataDir();

// The preference file inside DefaultUserDataDir(): prefs.db.
[[nodiscard]] std::filesystem::path DefaultPreferencesPath();

// The folder the resource store serves (the one holding Stages/, Sounds/, ...), first found of:
// $QM_ASSETS_DIR; assets/Resources (a build tree inside the checkout) or
// share/quillmere/Resources (an installed game) in the executable's folder or a parent;
// $QM_SOURCE_DIR/assets/Resources; the checkout the program was built from. None when no candidate is a
// folder.
[[nodiscard]] std::optional<std::filesystem::path> FindAssetsRoot();

}  // namespace platform
