/*
 * Opens the tournament popups and the lobby in the running app, takes a picture of each, and
 * checks the pictures' sizes and the run's log. Each Shot ties a picture name to an opener that
 * puts one screen on the popup layer. The openers are added once the world is ready, and the
 * script from OpenEach works through them. Every opener first calls HoldTournament, so a screen
 * finds its data and a scripted score server whatever was shown before it. The whole run repeats
 * for each pass in kPasses, and the scripted server is dropped after each run.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "platform/http/ScriptedHttpClient.h"
#include "player/GameData.h"
#include "shell/PrefabPool.h"
#include "support/ShotSupport.h"
#include "tournament/AvatarPopup.h"
#include "tournament/NamePopup.h"
#include "tournament/QeWWW.h"
#include "tournament/TResultPopup.h"
#include "tournament/TRewardPopup.h"
#include "tournament/Tournament.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentRequests.h"

namespace fs = std::filesystem;

namespace {

using shotsupport::AddOpeners;
using shotsupport::KeepsShots;
using shotsupport::kPasses;
using shotsupport::OpenEach;
using shotsupport::Pass;
using shotsupport::PopupLayer;
using shotsupport::RunShots;
using shotsupport::Shot;
using shotsupport::ShotDir;
using shotsupport::ShotRun;

constexpr const char* kServer = "http://score.shots";

// Returns a reference to the owning pointer itself, so HoldTournament can fill it and afterRun can
// empty it. It is null until the first opener of a run.
std::unique_ptr<platform::ScriptedHttpClient>& Http() {
    static std::unique_ptr<platform::ScriptedHttpClient> http;
    return http;
}

// A held tournament and profile, and a scripted score server with a 50-row leaderboard.
void HoldTournament(engine::World& world) {
    GameData* data = GameData::Instance();
    // Assigning a fresh object discards what an earlier opener or screen left behind, so each
    // picture starts from the same values.
    data->tournamentData = TournamentData{};
    data->tournamentData->tournamentId = 7;
    data->tournamentData->roundDatas = {1, 2, 3, 4, 5};
    data->tournamentData->rewardId = 3;
    data->tournamentData->rewardRank = 1;
    data->userData = TournamentUser{};
    data->userData->userId = 42;
    data->userData->rank = 3;
    data->userData->score = 6543;
    // Angle brackets here and in "Cyan <3" bring markup-like names into the pictures.
    data->userData->name = "<b>Mika</b>";
    data->userData->avatar = 5;
    if (world.prefs != nullptr) {
        // The same avatar number as in userData, so both places agree whichever one a screen
        // reads.
        world.prefs->SetInt("avatar", 5);
        world.prefs->SetInt("tournament_tip_7", 1);
    }
    // Several openers run in one world, so the server is built by the first and reused by the
    // rest. It is tied to that world's main-thread queue and must not outlive the run.
    if (!Http()) {
        Http() = std::make_unique<platform::ScriptedHttpClient>(world.mainThread());
        const std::vector<std::string> names = {"Ari", "Bo", "Cyan <3", "Dee", "Eun-ji", "Finn", "Gus", "Hana", "Ivo", "Jule"};
        // The address is built from kServer, the same text given to the client settings below; if
        // the two differed, the leaderboard request would miss this handler. The names are
        // captured by copy because the handler outlives this block.
        Http()->Respond(tournament::EndpointUrl(kServer, tournament::endpoint::kGetLeaderboard),
                        [names](const platform::HttpFormPost&) {
                            nlohmann::json rows = nlohmann::json::array();
                            // Builds 20 rows, matching leaderboardMax. Row 0 has rank 1, score
                            // 5210 and avatar 1; row 19 has rank 20, score 5210 + 19 * 137 = 7813
                            // and avatar 133 % 30 + 1 = 14. The ten names repeat, so row 10 is
                            // "Ari" again.
                            for (int i = 0; i < 20; ++i) {
                                rows.push_back({{"userId", 0}, {"rank", i + 1}, {"score", 5210 + i * 137},
                                                {"name", names[static_cast<std::size_t>(i) % names.size()]},
                                                {"avatar", (i * 7) % 30 + 1}});
                            }
                            nlohmann::json answer = {{"result_packet", {{"status", 0}}}, {"leaderboardMax", 20}, {"leaderboard", rows}};
                            return platform::HttpResult{200, answer.dump(), ""};
                        });
    }
    QeWWW::UseHttpClient(Http().get());
    // Starts from the present configuration, so settings other than the address and the probe keep
    // their values.
    TournamentClient::Settings settings = TournamentClient::Configured();
    settings.serverUrl = kServer;
    settings.probe = nullptr;  // the scripted server is always there
    TournamentClient::Configure(settings);
}

std::vector<Shot> Shots() {
    return {
        {"tournament_nickname", "btnShotNickname", "tap btnClose",
         [](engine::World& world) {
             HoldTournament(world);
             (void)QePopup::Create<NamePopup>(PrefabPool::Instance()->POPUP_NICKNAME, PopupLayer(world));
         }},
        {"tournament_avatar", "btnShotAvatar", "back",
         [](engine::World& world) {
             HoldTournament(world);
             (void)QePopup::Create<AvatarPopup>(PrefabPool::Instance()->POPUP_AVATAR, PopupLayer(world));
         }},
        {"tournament_reward", "btnShotReward", "tap btnYes",
         [](engine::World& world) {
             HoldTournament(world);
             (void)QePopup::Create<TRewardPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_WIN, PopupLayer(world));
         }},
        {"tournament_result", "btnShotResult", "tap btnClose",
         [](engine::World& world) {
             HoldTournament(world);
             // Loops over a copy of the popup list, because closing a popup may change the list
             // being walked.
             for (QePopup* open : std::vector<QePopup*>(QePopup::listPopup())) open->Close();
             if (auto* result = QePopup::Create<TResultPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_CLEAR, PopupLayer(world)))
                 result->SetScore(6543);
         }},
        {"tournament_lobby", "btnShotLobby", "",
         [](engine::World& world) {
             HoldTournament(world);
             for (QePopup* open : std::vector<QePopup*>(QePopup::listPopup())) open->Close();
             engine::Node* panel = world.Instantiate("Templates/PANEL_TOURNAMENT", PopupLayer(world));
             // The rank list is requested only if the panel was created and carries a Tournament
             // component; otherwise the opener does nothing more.
             if (auto* lobby = panel != nullptr ? panel->GetComponent<Tournament>() : nullptr) lobby->LoadRankFrom(0);
         }},
    };
}

TEST(TournamentShots, LobbyAndPopupsAtOneAndTwoTimesThePixels) {
    // An unset and an empty DISPLAY both count as no display, and the test is then skipped rather
    // than failed.
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no display";
    const fs::path dir = ShotDir("qm-tshots");
    for (const Pass pass : kPasses) {
        SCOPED_TRACE(pass.suffix);
        ShotRun run(dir, "tshots", pass);
        run.levelFile = std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_10x10.json";
        run.onWorldReady = [](engine::World& world) { AddOpeners(world, Shots()); };
        run.afterRun = [] {
            // The borrowed pointer is withdrawn before the client is destroyed, so QeWWW is not
            // left pointing at freed memory. Emptying Http() also makes the next pass build a
            // server on its own world's queue.
            QeWWW::UseHttpClient(nullptr);
            Http().reset();
        };
        std::string log;
        // The script waits before the first opener is used. A nonzero result ends the test here,
        // since the pictures may not exist.
        ASSERT_EQ(RunShots(run, "wait 3.5\n" + OpenEach(run, Shots(), 1.0), &log), 0) << log;
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        for (const Shot& shot : Shots()) {
            SCOPED_TRACE(shot.file);
            SDL_Surface* picture = IMG_Load(run.PathOf(shot.file).c_str());
            ASSERT_NE(picture, nullptr);
            // The base size is 720 by 1280, so a scale of 2 must give 1440 by 2560.
            EXPECT_EQ(picture->w, static_cast<int>(720 * pass.scale));
            EXPECT_EQ(picture->h, static_cast<int>(1280 * pass.scale));
            SDL_FreeSurface(picture);
        }
    }
    // Reached only when no ASSERT has returned early, so such a failure leaves the pictures on
    // disk for inspection.
    if (!KeepsShots()) fs::remove_all(dir);
}

}  // namespace
