// A tournament round with its clock, drawn by the real program: in a window (Xvfb) and
// offscreen at twice the pixels. The script opens the door, taps the map's tournament
// button and the lobby's play button (a scripted score server holds the tournament),
// solves two rounds and takes the picture during the third.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "platform/http/ScriptedHttpClient.h"
#include "support/ShotSupport.h"
#include "tournament/QeWWW.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentRequests.h"

namespace fs = std::filesystem;

namespace {

using shotsupport::Picture;

// Used both to script the join answer and as the client's server address, so the request URL and
// the scripted URL match.
constexpr const char* kServer = "http://score.shots";

// Owns the client outside any one call: the world-ready callback creates it, QeWWW borrows a raw
// pointer to it, and TakeShot destroys it after the run.
std::unique_ptr<platform::ScriptedHttpClient>& Http() {
    static std::unique_ptr<platform::ScriptedHttpClient> http;
    return http;
}

// A scripted score server whose join names the shipped levels 21..25.
void UseScriptedServer(engine::World& world) {
    // The client needs the world's main thread, so it can only be built once the app has a world.
    Http() = std::make_unique<platform::ScriptedHttpClient>(world.mainThread());
    Http()->Script(tournament::EndpointUrl(kServer, tournament::endpoint::kJoinTournament), 200,
                   R"({"result_packet":{"status":0},"tournament_data":{"tournamentId":9,"roundDatas":[21,22,23,24,25],)"
                   R"("tournamentTimeLeft":86400},"user_data":{"userId":42,"rank":3,"score":6543,"name":"Mika","avatar":5},)"
                   R"("refresh_time":600})");
    QeWWW::UseHttpClient(Http().get());
    // Starts from the settings the program has already configured and replaces just the address
    // and the probe.
    TournamentClient::Settings settings = TournamentClient::Configured();
    settings.serverUrl = kServer;
    settings.probe = nullptr;
    TournamentClient::Configure(settings);
    // The 9 in the key is the tournamentId of the join answer above, so the two must change
    // together.
    if (world.prefs != nullptr) world.prefs->SetInt("tournament_tip_9", 1);
}

// Returns the app's exit status and appends the captured log to *log. The script's picture stays
// in dir for the caller, while the helper files are removed.
int TakeShot(const fs::path& dir, const std::string& suffix, bool window, float scale, std::string* log) {
    const fs::path script = dir / ("tround" + suffix + ".txt");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the app reads it. The 2.7 s after Play outlasts the two-second countdown, and each
    // 2.4 s after a solve outlasts the 1.7 s pause between rounds.
    std::ofstream(script) << "wait 3.5\ntap btnDoorOpen\nwait 1\ntap btnTournament\nwait 1\n"
                          << "tap btnTournamentPlay\nwait 2.7\nsolve\nwait 2.4\nsolve\nwait 2.4\nwait 3.3\n"
                          << "screenshot " << (dir / ("tournament_round" + suffix + ".png")).string() << "\n";
    AppOptions options;
    options.window = window;
    options.software = true;
    options.scale = scale;
    if (!window) options.screenshot = (dir / ("tround_last" + suffix + ".png")).string();
    options.input = script.string();
    options.virtualClock = true;
    options.adFree = true;
    // Declared outside the app's block, so it outlives the app and can be read after the app is
    // gone.
    engine::LogCapture capture;
    int status = -1;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        app.onWorldReady = UseScriptedServer;
        status = app.Run();
        // Detach first, then destroy, so QeWWW does not hold a dangling pointer. Both happen while
        // the app and the main thread given to the client still exist.
        QeWWW::UseHttpClient(nullptr);
        Http().reset();
    }
    for (const auto& line : capture.lines()) *log += line + "\n";
    fs::remove(script);
    fs::remove(dir / ("tround_last" + suffix + ".png"));
    return status;
}

TEST(TournamentRoundShot, ARoundWithItsClockAtOneAndTwoTimesThePixels) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no display";
    const char* keep = std::getenv("QM_SHOT_DIR");
    const fs::path dir =
        keep != nullptr ? fs::path(keep) : fs::temp_directory_path() / ("qm-tround-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", (fs::temp_directory_path() / ("qm-tround-data-" + std::to_string(::getpid()))).c_str(), 1);
    struct Pass {
        const char* suffix;
        bool window;
        float scale;
    };
    for (const Pass pass : {Pass{"", true, 1.0F}, Pass{"_2x", false, 2.0F}}) {
        SCOPED_TRACE(pass.suffix);
        std::string log;
        ASSERT_EQ(TakeShot(dir, pass.suffix, pass.window, pass.scale, &log), 0) << log;
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        EXPECT_NE(log.find("tournament round 3 started"), std::string::npos) << "the picture shows the third round\n" << log;
        const Picture picture(dir / ("tournament_round" + std::string(pass.suffix) + ".png"));
        ASSERT_TRUE(picture.Loaded());
        EXPECT_EQ(picture.Width(), static_cast<int>(720 * pass.scale));
        EXPECT_EQ(picture.Height(), static_cast<int>(1280 * pass.scale));
        // The play clock's bright figures in the bottom row below the board, on the dark
        // backdrop.
        int brightest = 0;
        // Digits are thin with dark gaps between them, so one sample could miss. The sweep takes
        // the brightest of many points at y = -560, 80 units above the bottom edge.
        for (float x = -110.0F; x <= 110.0F; x += 2.0F) {
            brightest = std::max(brightest, picture.Brightness(x, -640.0F + 80.0F, pass.scale));
        }
        EXPECT_GT(brightest, 180);
        // A control point on the same row, left of the figures: it must be dark, or a light
        // backdrop alone could pass the check above.
        EXPECT_LT(picture.Brightness(-230.0F, -640.0F + 80.0F, pass.scale), 90);
    }
    if (keep == nullptr) fs::remove_all(dir);
}

}  // namespace
