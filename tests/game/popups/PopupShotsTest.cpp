/*
 * Runs the game with a script that photographs the bare board and then each popup over it, once
 * per pixel scale. One table of shots supplies the opener buttons added to the world, the script
 * that taps them and the picture files checked afterwards, so the three stay in step. The pictures
 * must have the scaled size and be darker than the board at a point beside the popup. Without a
 * display the test is skipped.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Image.h"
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
using shotsupport::KeepsShots;
using shotsupport::kPasses;
using shotsupport::OpenEach;
using shotsupport::Pass;
using shotsupport::Picture;
using shotsupport::PopupLayer;
using shotsupport::RunShots;
using shotsupport::Shot;
using shotsupport::ShotDir;
using shotsupport::ShotRun;

// Captures only the field pointer; the prefab name and the layer are looked up when the opener is
// tapped, by which time the world exists.
template <class T>
std::function<void(engine::World&)> Opens(std::string PrefabPool::*field) {
    return [field](engine::World& world) { (void)QePopup::Create<T>(PrefabPool::Instance()->*field, PopupLayer(world)); };
}

// Each entry gives the picture name, the opener button, the script command that closes the popup
// again and the action that opens it. Gift is closed with a tap on btnOk because it ignores the
// back key.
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
int TakeShots(const ShotRun& run, std::string* log) {
    // The board is photographed before any popup opens, as the brightness check needs an uncovered
    // picture to compare with.
    return RunShots(run, "wait 3.5\nscreenshot " + run.PathOf("popup_board").string() + "\n" + OpenEach(run, Shots(), 0.5),
                    log);
}

TEST(PopupShots, EveryPopupOverTheBoardAtOneAndTwoTimesThePixels) {
    // The null check has to come first, since an empty value is tested by reading the first
    // character.
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no display";
    const fs::path dir = ShotDir("qm-popups");
    for (const Pass pass : kPasses) {
        SCOPED_TRACE(pass.suffix);
        ShotRun run(dir, "shots", pass);
        // QM_SOURCE_DIR must be set by whoever runs the test, as the level is read from the source
        // tree.
        run.levelFile = std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/app/fixtures/level_10x10.json";
        // The openers must be in the world before the script starts tapping them, hence the hook
        // on the world becoming ready.
        run.onWorldReady = [](engine::World& world) { AddOpeners(world, Shots()); };
        std::string log;
        ASSERT_EQ(TakeShots(run, &log), 0) << log;
        // The game can finish with code 0 and still have logged an error, so the log is searched
        // too.
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        const Picture board(run.PathOf("popup_board"));
        ASSERT_TRUE(board.Loaded());
        for (const Shot& shot : Shots()) {
            SCOPED_TRACE(shot.file);
            const Picture picture(run.PathOf(shot.file));
            ASSERT_TRUE(picture.Loaded());
            // The base size is 720 by 1280, so a scale of 2 expects 1440 by 2560.
            EXPECT_EQ(picture.Width(), static_cast<int>(720 * pass.scale));
            EXPECT_EQ(picture.Height(), static_cast<int>(1280 * pass.scale));
            // The board's lower left corner lies under the popup's dimmed backdrop, and the
            // frame's dark face covers the middle of the board.
            EXPECT_LT(picture.Brightness(-250.0F, -350.0F, pass.scale), board.Brightness(-250.0F, -350.0F, pass.scale));
        }
        // When pictures are kept, only the comparison board is dropped; otherwise the whole folder
        // goes after the last pass.
        if (KeepsShots()) fs::remove(run.PathOf("popup_board"));
    }
    if (!KeepsShots()) fs::remove_all(dir);
}

}  // namespace
