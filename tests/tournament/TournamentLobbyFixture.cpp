/*
 * Builds a headless game around a scripted score server, takes it down again, and converts between
 * the server's JSON and what the tests compare. The constructor points shared state (the HTTP
 * client, the tournament settings, GameData) at this fixture, so two fixtures must not be alive at
 * once. Tests then script answers, show a panel on the canvas, run frames and read the posts back.
 */
#include "TournamentLobbyFixture.h"

#include <unistd.h>

#include "engine/Node.h"
#include "engine/World.h"
#include "player/GameData.h"
#include "support/Base64Decode.h"
#include "tournament/QeWWW.h"
#include "tournament/Tournament.h"
#include "tournament/TournamentClient.h"

namespace tournament_test {

LobbyFixture::LobbyFixture() : http(game.world.mainThread()) {
    static int fixtures = 0;
    // The process id keeps parallel test processes apart, and the counter separates the fixtures
    // within one process.
    dir = std::filesystem::temp_directory_path() /
          ("qm_lobby_" + std::to_string(::getpid()) + "_" + std::to_string(++fixtures));
    std::filesystem::remove_all(dir);
    prefs = std::make_unique<platform::SqlitePreferenceStore>(dir / "prefs.db");
    game.world.prefs = prefs.get();
    QeWWW::UseHttpClient(&http);
    TournamentClient::Settings settings;
    settings.serverUrl = kServer;
    TournamentClient::Configure(settings);
    GameData* data = GameData::Instance();
    data->tournamentData = TournamentData{};
    data->tournamentData->tournamentId = 7;
    data->tournamentData->roundDatas = {1, 2, 3, 4, 5};
    data->tournamentData->tournamentTimeLeft = 3600;
    data->userData = TournamentUser{};
    data->userData->userId = 42;
    data->userData->rank = 3;
    data->userData->score = 6543;
    data->userData->name = "Me";
    data->userData->avatar = 5;
    canvas = game.world.CreateNode("canvas");
    canvas->SetSizeDelta({720.0F, 1280.0F});
}

LobbyFixture::~LobbyFixture() {
    QeWWW::UseHttpClient(nullptr);
    // The world outlives this body and holds a raw pointer, so it gets its own store back before
    // prefs is destroyed.
    game.world.prefs = &game.prefs;
    prefs.reset();
    // With an error code, a failed deletion cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::int32_t LobbyFixture::StoredInt(std::string_view key, std::int32_t fallback) {
    prefs->Flush();
    const platform::SqlitePreferenceStore reopened(dir / "prefs.db");
    return reopened.GetInt(key, fallback);
}

std::string LobbyFixture::Url(std::string_view path) { return std::string(kServer) + std::string(path); }

nlohmann::json LobbyFixture::Decode(const platform::HttpFormPost& post) {
    return nlohmann::json::parse(DecodeBase64(post.fieldValue));
}

std::vector<nlohmann::json> LobbyFixture::Sent(std::string_view path) const {
    std::vector<nlohmann::json> sent;
    for (const auto& request : http.RequestsTo(Url(path))) {
        sent.push_back(Decode(request));
    }
    return sent;
}

Tournament* LobbyFixture::ShowLobby() {
    engine::Node* panel = game.world.Instantiate("Templates/PANEL_TOURNAMENT", canvas);
    return panel != nullptr ? panel->GetComponent<Tournament>() : nullptr;
}

std::string Accepted(nlohmann::json members) {
    nlohmann::json root = {{"result_packet", {{"status", 0}}}};
    // Members merge at the top level, so a result_packet among them would replace the status.
    root.update(members);
    return root.dump();
}

nlohmann::json Rows(int from, int count) {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        // Rows(20, 20) gives ranks 21 to 40. Avatars stay within 1..30: rank 29 gets 30 and rank
        // 30 gets 1.
        const int rank = from + i + 1;
        rows.push_back({{"userId", 0}, {"rank", rank}, {"score", 3000 + rank}, {"name", "P" + std::to_string(rank)},
                        {"country", "kr"}, {"avatar", 1 + rank % 30}});
    }
    return rows;
}

}  // namespace tournament_test
