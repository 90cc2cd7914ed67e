// QeSingleton lookup order, duplicates, and the template pool.
#include <gtest/gtest.h>

#include "board/EventSystemDragModifier.h"
#include "board/SpritePool.h"
#include "engine/EventSystem.h"
#include "engine/Log.h"
#include "player/GameData.h"
#include "shell/PrefabPool.h"
#include "shell/QeSingleton.h"
#include "shell/ScreenInfo.h"
#include "support/HeadlessWorld.h"

namespace {

using testsupport::HeadlessWorld;

TEST(QeSingleton, AManagerWithATemplateIsACopyOfIt) {
    HeadlessWorld game;
    SpritePool* pool = SpritePool::Instance();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->starCell, "Sprites/star");
    // The two symbol lists must match this one in length, so that one index is valid in all three.
    EXPECT_GE(pool->cellColor.size(), 16U);
    EXPECT_EQ(pool->cellSymbol.size(), pool->cellColor.size());
    EXPECT_EQ(pool->cellSymbolColor.size(), pool->cellColor.size());
    EXPECT_TRUE(pool->node()->survivesSceneSwitch);
    EXPECT_EQ(SpritePool::Instance(), pool);
}

TEST(QeSingleton, AManagerWithoutATemplateIsABareNodeNamedAfterTheClass) {
    HeadlessWorld game;
    GameData* data = GameData::Instance();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->node()->name(), "GameData");
    // A single component means that nothing but the manager itself was put on the node.
    EXPECT_EQ(data->node()->componentCount(), 1U);
    EXPECT_TRUE(data->node()->survivesSceneSwitch);
}

TEST(QeSingleton, ASecondCopyDestroysItselfAndTheFirstStays) {
    HeadlessWorld game;
    GameData* first = GameData::Instance();
    // Marks this instance: a fresh GameData starts with stage 0, so 42 at the end proves that the
    // first one's data survived.
    first->stage = 42;
    engine::Node* later = game.world.CreateNode("Scene copy");
    later->AddComponent<GameData>();
    // The duplicate is already marked for destruction when AddComponent returns; the frame after
    // this lets the removal happen before the instance is looked up again.
    EXPECT_TRUE(later->destroyPending());
    game.world.RunFrames(1);
    EXPECT_EQ(GameData::Instance(), first);
    EXPECT_EQ(GameData::Instance()->stage, 42);
}

TEST(QeSingleton, AnInstanceAlreadyInTheSceneIsAdopted) {
    HeadlessWorld game;
    engine::Node* placed = game.world.CreateNode("Placed");
    // Added before anything calls Instance(), so the lookup has an existing component to find
    // instead of making one.
    GameData* mine = placed->AddComponent<GameData>();
    EXPECT_EQ(GameData::Instance(), mine);
    EXPECT_TRUE(placed->survivesSceneSwitch);
}

TEST(QeSingleton, ADestroyedInstanceCountsAsEmpty) {
    HeadlessWorld game;
    GameData* first = GameData::Instance();
    first->stage = 7;
    first->node()->Destroy();
    // Destroy() only takes effect once a frame has run, so the lookup comes after it.
    game.world.RunFrames(1);
    GameData* second = GameData::Instance();
    ASSERT_NE(second, nullptr);
    // Stage 0 instead of 7 shows a new object, not the destroyed one handed out again.
    EXPECT_EQ(second->stage, 0);
    game.world.Reset();
    // Asked before Instance(), which would create a manager and make the answer true.
    EXPECT_FALSE(GameData::Exists());
    EXPECT_NE(GameData::Instance(), nullptr);
}

TEST(PrefabPool, HoldsTheTemplateNamesAndBuildsFromThem) {
    HeadlessWorld game;
    PrefabPool* pool = PrefabPool::Instance();
    EXPECT_EQ(pool->GAME_BOARD, "Templates/GAME_BOARD");
    EXPECT_EQ(pool->GAME_CELL, "Templates/GAME_CELL");
    EXPECT_EQ(pool->GAME_CELL_FLAT, "Templates/GAME_CELL_FLAT");
    EXPECT_EQ(pool->POPUP_SHOP, "Templates/POPUP_SHOP");
    engine::Node* parent = game.world.CreateNode("Parent");
    engine::Node* flat = PrefabPool::Create(pool->GAME_CELL_FLAT, parent);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->parent(), parent);
    // Capturing starts after the successful build, so the two lines counted below come from the
    // two failed calls, one for the empty name and one for the unknown one.
    engine::LogCapture log;
    EXPECT_EQ(PrefabPool::Create("", parent), nullptr);
    EXPECT_EQ(PrefabPool::Create("Templates/NO_SUCH_TEMPLATE", parent), nullptr);
    EXPECT_EQ(log.lines().size(), 2U);
}

TEST(EventSystemDragModifier, SetsTheDragThresholdFromCentimetres) {
    // Centimetres become pixels through 2.54 cm per inch, with the fraction dropped: 0.5 * 420 /
    // 2.54 = 82.67 gives 82. A density of 0 gives a threshold of 0.
    EXPECT_EQ(EventSystemDragModifier::ThresholdPixels(0.5F, 420.0F), 82);
    EXPECT_EQ(EventSystemDragModifier::ThresholdPixels(0.5F, 0.0F), 0);
    EXPECT_EQ(EventSystemDragModifier::ThresholdPixels(1.0F, 254.0F), 100);

    HeadlessWorld game;
    // The density has to be set before the modifier is added, because the threshold is worked out
    // while it is being added.
    ScreenInfo::dpi = 420.0F;
    engine::Node* node = game.world.CreateNode("EventSystem");
    auto* system = node->AddComponent<engine::EventSystem>();
    auto* modifier = node->AddComponent<EventSystemDragModifier>();
    // With the density back at 0, a threshold of 82 can only have been computed during
    // AddComponent. No frame is run in between.
    ScreenInfo::dpi = 0.0F;
    EXPECT_EQ(modifier->eventSystem, system);
    EXPECT_EQ(system->pixelDragThreshold, 82);
    EXPECT_EQ(game.world.input().dragThreshold(), 82);
}

}  // namespace
