#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "game/popups/AllClearPopup.h"
#include "game/popups/ExitPopup.h"
#include "game/popups/GiftPopup.h"
#include "game/popups/NetworkPopup.h"
#include "game/popups/PromoPopup.h"
#include "game/popups/ReviewPopup.h"
#include "game/popups/ShopPopup.h"
#include "player/GameData.h"
#include "player/SettingPopup.h"
#include "shell/PrefabPool.h"
#include "support/ShotSupport.h"

namespace fs = std::filesystem;

namespace {

using shotsupport::AddOpeners;
using shotsupport::Picture;
using shotsupport::PopupLayer;
using shotsupport::Shot;

template <class T>
std::function<void(engine::World&)> Opens(std::string PrefabPool::*field) {
    return [field](engine::World& world) { (void)QePopup::Create<T>(PrefabPool::Instance()->*field, PopupLayer(world)); };
}

std::vector<Shot> Shots() {
    return {
        {"popup_gift", "btnShotGift", "tap btnOk",
         [](engine::World& world) {
             GameData::Instance()->stage = 100;
             if (auto* gift = QePopup::Create<GiftPopup>(PrefabPool::Instance()->POPUP_GIFT, PopupLayer(world)))
                 gift->SetLevel(100);
         }},
        {"popup_review", "btnShotReview", "back", Opens<ReviewPopup>(&PrefabPool::POPUP_REVIEW)},
        {"popup_all_clear", "btnShotAllClear", "back", Opens<AllClearPopup>(&PrefabPool::POPUP_ALL_STAGE_CLEAR)},
        {"popup_exit", "btnShotExit", "back", Opens<ExitPopup>(&PrefabPool::POPUP_EXIT)},
        {"popup_internet", "btnShotInternet", "back", Opens<NetworkPopup>(&PrefabPool::POPUP_INTERNET)},
        {"popup_more_games", "btnShotMoreGames", "back", Opens<PromoPopup>(&PrefabPool::POPUP_MORE_GAMES)},
        {"popup_shop", "btnShotShop", "back", Opens<ShopPopup>(&PrefabPool::POPUP_SHOP)},
        {"setting_popup", "btnShotSetting", "back", Opens<SettingPopup>(&PrefabPool::POPUP_SETTING)},
    };
}

// Runs the game on a 10x10 board, opens every popup in turn and takes its picture.
int TakeShots(const fs::path& dir, const std::string& suffix, bool window, float scale, std::string* log) {
    const fs::path script = dir / ("shots" + suffix + ".txt");
    {
        std::ofstream out(script);
        out << "wait 3.5\nscreenshot " << (dir / ("popup_board" + suffix + ".png")).string() << "\n";
        for (const Shot& shot : Shots()) {
            out << "tap " << shot.opener << "\nwait 0.5\nscreenshot " << (dir / (shot.file + suffix + ".png")).string()
                << "\n"
                << shot.leave << "\nwait 0.5\n";
        }
    }
    AppOptions options;
    options.window = window;
    options.software = true;
    options.scale = scale;
    if (!window) options.screenshot = (dir / ("popup_last" + suffix + ".png")).string();
    options.levelFile = std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_10x10.json";
    options.input = script.string();
    options.virtualClock = true;
    options.adFree = true;
    engine::LogCapture capture;
    int status = -1;
    {
        DesktopApp app(options, std::chrono::steady_clock::now());
        app.onWorldReady = [](engine::World& world) { AddOpeners(world, Shots()); };
        status = app.Run();
    }
    for (const auto& line : capture.lines()) *log += line + "\n";
    fs::remove(script);
    fs::remove(dir / ("popup_last" + suffix + ".png"));
    return status;
}

TEST(PopupShots, EveryPopupOverTheBoardAtOneAndTwoTimesThePixels) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no display";
    const char* keep = std::getenv("QM_SHOT_DIR");
    const fs::path dir = keep != nullptr ? fs::path(keep) : fs::temp_directory_path() / ("qm-popups-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", (fs::temp_directory_path() / ("qm-popups-data-" + std::to_string(::getpid()))).c_str(), 1);
    struct Pass {
        const char* suffix;
        bool window;
        float scale;
    };
    for (const Pass pass : {Pass{"", true, 1.0F}, Pass{"_2x", false, 2.0F}}) {
        SCOPED_TRACE(pass.suffix);
        std::string log;
        ASSERT_EQ(TakeShots(dir, pass.suffix, pass.window, pass.scale, &log), 0) << log;
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        const Picture board(dir / (std::string("popup_board") + pass.suffix + ".png"));
        ASSERT_TRUE(board.Loaded());
        for (const Shot& shot : Shots()) {
            SCOPED_TRACE(shot.file);
            const Picture picture(dir / (std::string(shot.file) + pass.suffix + ".png"));
            ASSERT_TRUE(picture.Loaded());
            EXPECT_EQ(picture.Width(), static_cast<int>(720 * pass.scale));
            EXPECT_EQ(picture.Height(), static_cast<int>(1280 * pass.scale));
            // The board's lower left corner lies under the popup's dimmed backdrop, and the
            // frame's dark face covers the middle of the board.
            EXPECT_LT(picture.Brightness(-250.0F, -350.0F, pass.scale), board.Brightness(-250.0F, -350.0F, pass.scale));
        }
        if (keep != nullptr) fs::remove(dir / (std::string("popup_board") + pass.suffix + ".png"));
    }
    if (keep == nullptr) fs::remove_all(dir);
}

}  // namespace
