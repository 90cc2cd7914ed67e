/*
 * Builds a complete game without a display for tests and starts boards in it. The constructor
 * makes its world the current one and hands it the fixture's own services, which GameData and
 * PrefabPool then work with. Resource lookups try the in-memory entries before the assets folder.
 */
#include "support/HeadlessWorld.h"

#include <cstdlib>
#include <filesystem>

#include "board/Board.h"
#include "platform/files/DataPaths.h"
#include "player/GameData.h"
#include "app/CoreComponents.h"
#include "shell/PrefabPool.h"

namespace testsupport {

std::string AssetsRoot() {
    // An empty variable counts as unset, and a folder that does not exist falls through to the
    // game's own search.
    if (const char* source = std::getenv("QM_SOURCE_DIR"); source != nullptr && *source != '\0') {
        const std::filesystem::path root = std::filesystem::path(source) / "assets" / "Resources";
        if (std::filesystem::is_directory(root)) {
            return root.string();
        }
    }
    if (auto found = platform::FindAssetsRoot()) {
        return found->string();
    }
    // Last resort, relative to the working directory and not checked for existence.
    return "assets/Resources";
}

LayeredResources::LayeredResources(std::string assetsRoot) : files_(std::move(assetsRoot)) {}

std::optional<std::string> LayeredResources::LoadText(std::string_view name) {
    // An in-memory entry hides a shipped file of the same name.
    if (auto text = memory.LoadText(name)) {
        return text;
    }
    return files_.LoadText(name);
}

std::optional<std::string> LayeredResources::ResolvePath(std::string_view name) {
    if (auto path = memory.ResolvePath(name)) {
        return path;
    }
    return files_.ResolvePath(name);
}

HeadlessWorld::HeadlessWorld(std::uint64_t seed) : resources(AssetsRoot()), random(seed) {
    RegisterCoreComponents();
    engine::World::SetCurrent(&world);
    world.prefs = &prefs;
    world.resources = &resources;
    world.audio = &audio;
    world.physics = &physics;
    world.random = &random;
    world.analytics = &analytics;
    world.attribution = &analytics;
}

HeadlessWorld::~HeadlessWorld() {
    // Empties the world while the services it points to are still alive, since members are
    // destroyed only after this body.
    world.Reset();
    // Another world may have become current since, and that one must stay.
    if (engine::World::Current() == &world) {
        engine::World::SetCurrent(nullptr);
    }
}

Board* HeadlessWorld::StartBoard(const Stage& stage, bool ready, engine::Node* parent) {
    GameData* data = GameData::Instance();
    // The stage goes in before the template is built, so the board's components can find it from
    // the start.
    data->currentStageData = stage;
    data->IsGameFinished = false;
    engine::Node* node = PrefabPool::Create(PrefabPool::Instance()->GAME_BOARD, parent);
    if (node == nullptr) {
        return nullptr;
    }
    Board* board = node->GetComponent<Board>();
    if (ready) {
        world.RunFor(0.05);
    }
    return board;
}

std::vector<std::string> HeadlessWorld::Effects() const {
    std::vector<std::string> out;
    constexpr std::string_view kPrefix = "Sounds/SFX/";
    for (const std::string& clip : audio.Effects()) {
        // "Sounds/SFX/pop" becomes "pop"; a clip from elsewhere keeps its full name.
        out.push_back(clip.starts_with(kPrefix) ? clip.substr(kPrefix.size()) : clip);
    }
    return out;
}

}  // namespace testsupport
