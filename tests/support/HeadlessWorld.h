#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/Stage.h"
#include "engine/World.h"
#include "platform/Random.h"
#include "platform/ResourceStore.h"
#include "platform/box2d/Box2dPhysicsWorld.h"
#include "platform/files/FileResourceStore.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "platform/headless/MemoryResourceStore.h"
#include "platform/headless/RecordingAnalytics.h"
#include "platform/headless/RecordingAudio.h"

class Board;

namespace testsupport {

// Resources for tests: entries put in memory first, then the shipped assets folder
// (templates, sprites, sounds), so a test can add a level without touching the tree.
class LayeredResources final : public platform::ResourceStore {
public:
    explicit LayeredResources(std::string assetsRoot);

    platform::MemoryResourceStore memory;

    [[nodiscard]] std::optional<std::string> LoadText(std::string_view name) override;
    [[nodiscard]] std::optional<std::string> ResolvePath(std::string_view name) override;

private:
    platform::FileResourceStore files_;
};

// The assets folder of the checkout ($QM_SOURCE_DIR/assets/Resources, else found the
// way the game finds it).
[[nodiscard]] std::string AssetsRoot();

// A headless game: a world on the virtual clock with an in-memory preference store, the
// shipped assets (plus in-memory entries), recording audio and analytics, real Box2D
// physics and a seeded random source. The world is current while the fixture lives; the game's
// component classes are registered.
class HeadlessWorld {
public:
    explicit HeadlessWorld(std::uint64_t seed = 1234);
    ~HeadlessWorld();
    HeadlessWorld(const HeadlessWorld&) = delete;
    HeadlessWorld& operator=(const HeadlessWorld&) = delete;

    platform::MemoryPreferenceStore prefs;
    LayeredResources resources;
    platform::RecordingAudio audio;
    platform::Box2dPhysicsWorld physics;
    platform::SeededRandom random;
    platform::RecordingAnalytics analytics;  // analytics and attribution reports, in order
    engine::World world;

    // Puts `stage` into GameData.currentStageData (and the mode), creates a board from
    // the GAME_BOARD template (under `parent`, or as a root) and, with `ready`, runs the
    // clock until its delayed build step has run. Returns the board, or nullptr when the
    // template did not build.
    Board* StartBoard(const Stage& stage, bool ready = true, engine::Node* parent = nullptr);
    // The clip names of every effect played since the last ClearAudio, without the
    // "Sounds/SFX/" prefix.
    [[nodiscard]] std::vector<std::string> Effects() const;
    void ClearAudio() { audio.ClearCalls(); }
};

}  // namespace testsupport
