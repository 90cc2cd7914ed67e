#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/AnimationClip.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "game/Door.h"
#include "MapFixture.h"
#include "player/GameData.h"

namespace {

class DoorTest : public maptest::MapFixture {
protected:
    // The door panel inside a screen whose transition player knows the door clips and
    // counts how often each was played.
    Door* MakeDoor() {
        auto* player = screen->AddComponent<engine::Animator>();
        for (const char* name : {"Door Open", "Door Close"}) {
            engine::AnimationClip clip;
            clip.name = name;
            clip.duration = 0.5F;
            // The event sits at time zero and carries the clip's name, so the counters count
            // starts of a transition, not completed ones.
            clip.events.push_back({0.0F, "Played", name});
            player->AddClip(clip);
        }
        player->onEvent.Add([this](std::string_view, std::string_view clip) {
            if (clip == "Door Open") ++opened;
            if (clip == "Door Close") ++closed;
        });
        // The player is already on the screen when the panel is created. A template that fails to
        // load gives null, which the tests assert against before they use the door.
        engine::Node* panel = game.world.Instantiate("Templates/PANEL_DOOR", screen);
        return panel != nullptr ? panel->GetComponent<Door>() : nullptr;
    }

    // The slot the LED sits in, or -1.
    static int LedSlot(const Door& door) {
        // Compares direct parents, so an LED nested deeper inside a slot would also give -1.
        for (std::size_t i = 0; i < door.levelLedParent->childCount(); ++i) {
            if (door.levelLed->parent() == door.levelLedParent->child(i)) return static_cast<int>(i);
        }
        return -1;
    }

    int opened = 0;
    int closed = 0;
};

struct BarCase {
    std::int32_t lastStage;
    int index;  // progress index: slot of the LED
    float fill;
};

// The index is the stored level divided by 23, cut to a whole number and held within 0 to 100; the
// fill is index * 0.00935 + 0.035. For 250 that is 10.87, so slot 10 and a fill of 0.1285.
TEST_F(DoorTest, BarAndLedFollowTheStoredProgress) {
    // 1219 and 1357 are where single precision and an integer division by 23 differ.
    const BarCase cases[] = {{0, 0, 0.035F},       {250, 10, 0.1285F},  {1219, 52, 0.5212F},
                             {1357, 58, 0.5773F},  {2299, 99, 0.96065F}, {2300, 100, 0.97F},
                             {9999, 100, 0.97F},   {-7, 0, 0.035F}};
    for (const BarCase& c : cases) {
        SCOPED_TRACE("last_stage " + std::to_string(c.lastStage));
        SetLastStage(c.lastStage);
        Door* door = MakeDoor();
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(Door::Instance, door);
        EXPECT_NEAR(door->imgLevelBar->fillAmount, c.fill, 1e-5F);
        EXPECT_EQ(door->imgLevelBar->type, engine::Image::Type::Filled);
        EXPECT_EQ(LedSlot(*door), c.index);
        EXPECT_EQ(door->levelLed->localPosition().x, 0.0F);
        // The door must be gone before the next case makes its own, and the static Instance has to
        // be cleared with it.
        door->node()->DestroyImmediate();
        game.world.RunFrames(1);
        EXPECT_EQ(Door::Instance, nullptr);
    }
}

TEST_F(DoorTest, BarIsRefreshedEachTimeTheDoorShows) {
    Door* door = MakeDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(LedSlot(*door), 0);
    // Progress changes while the panel is hidden and no refresh is called by hand, so slot 50
    // (1150 / 23) can come only from showing it again.
    door->node()->SetActive(false);
    SetLastStage(1150);
    door->node()->SetActive(true);
    EXPECT_EQ(LedSlot(*door), 50);
    EXPECT_NEAR(door->imgLevelBar->fillAmount, 50 * 0.00935F + 0.035F, 1e-6F);
}

TEST_F(DoorTest, OutOfRangeLastStageIsLoggedOnce) {
    engine::LogCapture log;
    SetLastStage(5000);  // a value no other test stores: the line is once per value
    Door* door = MakeDoor();
    ASSERT_NE(door, nullptr);
    door->RefreshLevelBar();
    door->RefreshLevelBar();
    int lines = 0;
    // Each matching line adds one. Looking for the value itself keeps unrelated log lines out of
    // the count.
    for (const std::string& line : log.lines()) lines += line.find("\"last_stage\" 5000") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(DoorTest, DoorButtonTwiceInOneFrameOpensOnce) {
    Door* door = MakeDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_FALSE(door->isDoorOpened);
    Tap(*door->btnDoorOpen->node());
    Tap(*door->btnDoorOpen->node());
    game.world.RunFrames(2);
    EXPECT_TRUE(door->isDoorOpened);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::LevelMap);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(door->btnDoorOpen->interactable);

    // Pressed again within the second: nothing; after it the button takes presses again.
    Tap(*door->btnDoorOpen->node());
    game.world.RunFor(0.5);
    EXPECT_EQ(opened, 1);
    // With the half second above this makes 1.1 seconds, just past the time the button stays off.
    game.world.RunFor(0.6);
    EXPECT_TRUE(door->btnDoorOpen->interactable);
}

TEST_F(DoorTest, CloseReturnsToTheDoorAndOpensAgain) {
    Door* door = MakeDoor();
    ASSERT_NE(door, nullptr);
    door->DoorOpen();
    door->DoorOpen();  // already open: no second transition
    game.world.RunFrames(1);
    EXPECT_EQ(opened, 1);
    door->DoorClose();
    game.world.RunFrames(1);
    EXPECT_FALSE(door->isDoorOpened);
    EXPECT_EQ(GameData::Instance()->currentGameMode, GameData::Screen::Door);
    EXPECT_EQ(closed, 1);
    door->DoorClose();  // closed already: nothing
    game.world.RunFrames(1);
    EXPECT_EQ(closed, 1);
    game.world.RunFor(1.1);
    Tap(*door->btnDoorOpen->node());
    game.world.RunFrames(2);
    EXPECT_TRUE(door->isDoorOpened);
    EXPECT_EQ(opened, 2);
}

}  // namespace
