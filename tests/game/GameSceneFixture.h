/*
 * Loads the game scene into a headless world for each test and gives the tests shorthand for
 * starting and clearing levels, reading the screen and closing popups. SetUp must succeed first,
 * since the helpers go through the scene pointer and the door instance it checks. The helpers call
 * scene handlers and board events directly, then run the world's time forward so that the results
 * can be read.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/Board.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "game/Door.h"
#include "game/GameLaunch.h"
#include "game/GameScene.h"
#include "player/GameData.h"
#include "services/SplashScene.h"
#include "shell/QePopup.h"
#include "support/HeadlessWorld.h"
#include "support/TestPopup.h"

namespace gametest {

// The real game scene, with its real popups, on a headless world.
class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::TestPopup::Register();
        // The launch state outlives the fixture, so it is reset here and again in TearDown to keep
        // one test from affecting the next.
        GameLaunch::Current() = GameLaunch{};
        ASSERT_NE(game.world.LoadScene(SplashScene::kGameSceneEntry), nullptr);
        game.world.RunFor(0.05);
        scene = GameScene::Instance;
        ASSERT_NE(scene, nullptr);
        // The scene starts on the closed door.
        ASSERT_NE(Door::Instance, nullptr);
        ASSERT_FALSE(Door::Instance->isDoorOpened);
    }
    void TearDown() override { GameLaunch::Current() = GameLaunch{}; }

    // Plays level `level` from the map and lets the board build.
    void Play(int level) {
        if (!Door::Instance->isDoorOpened) Door::Instance->DoorOpen();
        scene->OnStageClicked(level);
        game.world.RunFor(0.5);
    }
    void Clear() {
        Board::OnGameFinished.Invoke();
        game.world.RunFor(0.05);
    }
    // False for a hidden element and also for a name the scene does not have.
    [[nodiscard]] bool Shows(const char* name) const {
        engine::Node* n = scene->Element(name);
        return n != nullptr && n->activeInHierarchy();
    }
    [[nodiscard]] std::string Text(const char* name) const;
    [[nodiscard]] std::vector<std::string> Popups() const {
        std::vector<std::string> names;
        for (const QePopup* p : QePopup::listPopup()) names.push_back(p->templateName());
        return names;
    }
    void CloseTopPopup() {
        ASSERT_FALSE(QePopup::listPopup().empty());
        QePopup::listPopup().back()->Close();
        game.world.RunFor(1.0);  // the exit animation plays first
    }

    testsupport::HeadlessWorld game;
    GameScene* scene = nullptr;
};

}  // namespace gametest
