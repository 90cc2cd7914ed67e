#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/http/ScriptedHttpClient.h"
#include "platform/sqlite/SqlitePreferenceStore.h"
#include "support/HeadlessWorld.h"

class Tournament;
class TournamentScroll;

namespace tournament_test {

inline constexpr const char* kServer = "http://score.test";

// A headless game with the scripted score server installed, the player's preferences in
// a real SQLite file (a fresh folder per fixture), a held tournament and profile, and a
// 720x1280 canvas to put the lobby or popups on.
class LobbyFixture {
public:
    LobbyFixture();
    ~LobbyFixture();

    testsupport::HeadlessWorld game;
    std::filesystem::path dir;
    std::unique_ptr<platform::SqlitePreferenceStore> prefs;  // the world's preference store
    platform::ScriptedHttpClient http;
    engine::Node* canvas = nullptr;

    // The full URL of an endpoint path.
    [[nodiscard]] static std::string Url(std::string_view path);
    // The request object a post carries.
    [[nodiscard]] static nlohmann::json Decode(const platform::HttpFormPost& post);
    // The request objects posted to `path`, decoded.
    [[nodiscard]] std::vector<nlohmann::json> Sent(std::string_view path) const;
    // The lobby panel on the canvas (shown), or nullptr.
    Tournament* ShowLobby();
    void Frames(int count = 1) { game.world.RunFrames(count); }
    // An integer as a new run would read it from the preference file (written values
    // are flushed first).
    [[nodiscard]] std::int32_t StoredInt(std::string_view key, std::int32_t fallback);
};

// An accepted answer text with `members` merged in.
[[nodiscard]] std::string Accepted(nlohmann::json members = nlohmann::json::object());
// A page of rows numbered from `from` (ranks from + 1 on).
[[nodiscard]] nlohmann::json Rows(int from, int count);

}  // namespace tournament_test
