/*
 * Shows the level map panel in a headless world and compares its recycling grid with the stored
 * progress. A test stores the last stage first, then shows the panel and lets the delayed fill
 * pass, since the grid has no items before that. Grid items count from 0 while levels count from
 * 1, so level 251 is item 250. Views exist for the part in sight, so a level further off has to be
 * scrolled to before its button can be read or pressed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "board/SpritePool.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/RecyclingView.h"
#include "game/StageButton.h"
#include "game/StageScroll.h"
#include "MapFixture.h"

namespace {

using Type = StageButton::StageType;

class StageScrollTest : public maptest::MapFixture {
protected:
    // The click event is static and outlives the fixture, while the listener captures this;
    // leaving it registered would call into a destroyed object.
    ~StageScrollTest() override {
        if (listener_ != 0) StageButton::OnStageClicked.Remove(listener_);
    }

    // The map panel, shown and filled (the fill comes half a second after it shows).
    StageScroll* ShowMap() {
        engine::Node* panel = game.world.Instantiate("Templates/PANEL_STAGE_MAP", screen);
        if (panel == nullptr) return nullptr;
        // Slightly more than the half second, so the fill has run when the component is returned.
        game.world.RunFor(0.55);
        return panel->GetComponent<StageScroll>();
    }

    // The button of `level`, scrolled into sight.
    static StageButton* ButtonOf(StageScroll& map, std::int32_t level) {
        std::string why;
        engine::Node* view = map.grid->ViewOf(level - 1);
        if (view == nullptr) {
            // ViewOf gives null for an item out of sight. Scrolling may hand existing views to
            // other levels, so finish with a button from an earlier call before asking for a
            // distant level.
            map.grid->ScrollToItem(level - 1);
            view = map.grid->ViewOf(level - 1);
        }
        return view != nullptr ? view->GetComponent<StageButton>() : nullptr;
    }

    // Every view in use shows the level of its item, drawn as its type says.
    static void ExpectViewsDrawn(const StageScroll& map) {
        const SpritePool* pool = SpritePool::Instance();
        // Walks all items and skips those without a view, so the cost is the whole list but the
        // checks touch just the views in use. An ASSERT here leaves this helper, not the calling
        // test.
        for (int index = 0; index < map.grid->itemCount(); ++index) {
            const engine::Node* view = map.grid->ViewOf(index);
            if (view == nullptr) continue;
            const auto* button = view->GetComponent<StageButton>();
            ASSERT_NE(button, nullptr);
            const std::int32_t level = index + 1;
            ASSERT_EQ(button->level, level);
            const Type type = StageButton::TypeOf(level, map.lastClear);
            ASSERT_EQ(button->lastStageType, type) << "level " << level;
            const std::string& sprite = button->button->node()->GetComponent<engine::Image>()->sprite;
            const std::string& want = type == Type::Clear     ? pool->stageClear
                                      : type == Type::Current ? pool->stageCurrent
                                      : type == Type::Lock    ? pool->stageLock
                                                              : pool->stageLockHard;
            EXPECT_EQ(sprite, want) << "level " << level;
            const bool open = type == Type::Clear || type == Type::Current;
            EXPECT_EQ(button->button->interactable, open) << "level " << level;
            EXPECT_EQ(button->txtLevel->node()->activeSelf(), open) << "level " << level;
            if (open) {
                EXPECT_EQ(button->txtLevel->text, std::to_string(level));
            }
            EXPECT_EQ(button->anim->activeSelf(), type == Type::Current) << "level " << level;
            // With 99 levels cleared, level 200 is locked and shows the gift, while level 100 is
            // current and therefore open, so it does not.
            EXPECT_EQ(button->gift->activeSelf(), !open && level % 100 == 0) << "level " << level;
        }
    }

    // Call at most once per test: the fixture keeps a single listener id, and a second call would
    // overwrite the one the destructor needs.
    void ListenClicks() {
        listener_ = StageButton::OnStageClicked.Add([this](std::int32_t level) { clicked.push_back(level); });
    }

    std::vector<std::int32_t> clicked;

private:
    // Stays 0 until a listener is added, which tells the destructor there is nothing to remove.
    engine::ListenerId listener_ = 0;
};

TEST(StageButtonType, FollowsTheClearedLevels) {
    EXPECT_EQ(StageButton::TypeOf(1, 0), Type::Current);
    EXPECT_EQ(StageButton::TypeOf(2, 0), Type::Lock);
    EXPECT_EQ(StageButton::TypeOf(13, 0), Type::LockHard);
    EXPECT_EQ(StageButton::TypeOf(26, 0), Type::LockHard);
    // Progress outranks the hard lock: level 13 is a hard lock with nothing cleared, but plain
    // Clear once it has been passed.
    EXPECT_EQ(StageButton::TypeOf(13, 13), Type::Clear);
    EXPECT_EQ(StageButton::TypeOf(14, 13), Type::Current);
    EXPECT_EQ(StageButton::TypeOf(2300, 2300), Type::Clear);
}

// Pairs a stored value with what the map should make of it. Out-of-range values are pulled into 0
// to 2300: 9999 counts as 2300 and -3 as 0.
struct MapCase {
    std::int32_t lastStage;
    std::int32_t lastClear;
    std::int32_t current;  // the current level, 0 when every level is cleared
};

TEST_F(StageScrollTest, MapShowsEachLevelAsProgressSays) {
    const MapCase cases[] = {{0, 0, 1}, {99, 99, 100}, {250, 250, 251}, {2299, 2299, 2300},
                             {2300, 2300, 0}, {9999, 2300, 0}, {-3, 0, 1}};
    for (const MapCase& c : cases) {
        SCOPED_TRACE("last_stage " + std::to_string(c.lastStage));
        SetLastStage(c.lastStage);
        StageScroll* map = ShowMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->lastClear, c.lastClear);
        ASSERT_EQ(map->Data.size(), 2300U);
        EXPECT_EQ(map->Data.front(), 1);
        EXPECT_EQ(map->Data.back(), 2300);
        // Scrolled to the last cleared level; the current one is in sight after it.
        EXPECT_NE(map->grid->ViewOf(std::max(0, c.lastClear - 1)), nullptr);
        if (c.current > 0) {
            EXPECT_NE(map->grid->ViewOf(c.current - 1), nullptr);
        }
        // With every level cleared there is no current one to leave room for, and the list rests
        // at its very end.
        if (c.lastClear == 2300) {
            EXPECT_EQ(map->grid->offset(), map->grid->maxOffset());
        }
        EXPECT_LT(map->grid->viewCount(), 60U);
        ExpectViewsDrawn(*map);
        // Each case needs its own panel, so the old one goes before the next progress value is
        // stored and shown.
        map->node()->DestroyImmediate();
        game.world.RunFrames(1);
    }
}

// Clearing 99 levels makes 100 the current one, so a single map holds an open hundred, a locked
// one and a hard-locked one.
TEST_F(StageScrollTest, GiftMarkersOnLockedHundredsOnly) {
    SetLastStage(99);
    StageScroll* map = ShowMap();
    ASSERT_NE(map, nullptr);
    StageButton* hundred = ButtonOf(*map, 100);
    ASSERT_NE(hundred, nullptr);
    EXPECT_EQ(hundred->lastStageType, Type::Current);
    EXPECT_FALSE(hundred->gift->activeSelf());
    StageButton* twoHundred = ButtonOf(*map, 200);
    ASSERT_NE(twoHundred, nullptr);
    EXPECT_EQ(twoHundred->lastStageType, Type::Lock);
    EXPECT_TRUE(twoHundred->gift->activeSelf());
    StageButton* hardHundred = ButtonOf(*map, 1300);  // 1300 = 13 x 100: hard lock with a gift
    ASSERT_NE(hardHundred, nullptr);
    EXPECT_EQ(hardHundred->lastStageType, Type::LockHard);
    EXPECT_TRUE(hardHundred->gift->activeSelf());
    ExpectViewsDrawn(*map);
}

TEST_F(StageScrollTest, ScrollingThroughEveryLevelKeepsOnlyVisibleViews) {
    SetLastStage(250);
    StageScroll* map = ShowMap();
    ASSERT_NE(map, nullptr);
    // The map opens near level 250, so the walk has to go back to the top or the earlier levels
    // would never be seen.
    map->grid->ScrollToItem(0);
    std::set<std::int32_t> seen;
    std::size_t mostViews = 0;
    const std::size_t nodesAtStart = game.world.nodeCount();
    while (true) {
        for (int index = 0; index < map->grid->itemCount(); index += 1) {
            if (const engine::Node* view = map->grid->ViewOf(index)) {
                seen.insert(view->GetComponent<StageButton>()->level);
            }
        }
        mostViews = std::max(mostViews, map->grid->viewCount());
        ExpectViewsDrawn(*map);
        // Tested after the views are inspected, so the final position is checked too before the
        // loop ends.
        if (map->grid->offset() >= map->grid->maxOffset()) break;
        // The step must stay shorter than the viewport, or whole lines would be passed unseen and
        // the set would fall short of 2300. Levels seen twice do no harm, as the set keeps one of
        // each.
        map->grid->Scroll(400.0F);
        game.world.RunFrames(1);
    }
    EXPECT_EQ(seen.size(), 2300U);
    // About eight lines of five fit the viewport; the grid never holds more than a screen.
    EXPECT_LE(mostViews, 50U);
    // Ten extra nodes at most after passing 2300 levels shows that views are reused rather than
    // created per level.
    EXPECT_LE(game.world.nodeCount(), nodesAtStart + 10U);
}

// Hiding has to cancel the pending fill. Hidden at 0.3 s, the panel is still empty at 0.7 s; shown
// again, the wait starts over, with nothing at 0.3 s and the full list at 0.6 s. A leftover first
// fill would show up early or list levels twice.
TEST_F(StageScrollTest, HidingBeforeTheFillListsEachLevelOnce) {
    engine::Node* panel = game.world.Instantiate("Templates/PANEL_STAGE_MAP", screen);
    ASSERT_NE(panel, nullptr);
    auto* map = panel->GetComponent<StageScroll>();
    game.world.RunFor(0.3);
    EXPECT_TRUE(map->Data.empty());
    EXPECT_EQ(map->grid->viewCount(), 0U);  // no button to press before the fill
    panel->SetActive(false);
    game.world.RunFor(0.4);
    EXPECT_TRUE(map->Data.empty());
    panel->SetActive(true);
    game.world.RunFor(0.3);
    EXPECT_TRUE(map->Data.empty());
    game.world.RunFor(0.3);
    EXPECT_EQ(map->Data.size(), 2300U);
    EXPECT_EQ(map->grid->itemCount(), 2300);
    // Hidden after the fill: emptied, and filled afresh with new progress the next time.
    panel->SetActive(false);
    // No frame runs between hiding and this check, so the list must be emptied within SetActive
    // itself.
    EXPECT_TRUE(map->Data.empty());
    EXPECT_EQ(map->grid->itemCount(), 0);
    SetLastStage(3);
    panel->SetActive(true);
    game.world.RunFor(0.55);
    EXPECT_EQ(map->Data.size(), 2300U);
    EXPECT_EQ(map->lastClear, 3);
    ExpectViewsDrawn(*map);
}

// With 40 cleared, level 38 is cleared, 41 is current and 43 is locked. They lie close together,
// so their three views can be held at the same time.
TEST_F(StageScrollTest, PressesRaiseTheLevelOnceAndLockedButtonsNothing) {
    SetLastStage(40);
    StageScroll* map = ShowMap();
    ASSERT_NE(map, nullptr);
    ListenClicks();
    StageButton* cleared = ButtonOf(*map, 38);
    StageButton* current = ButtonOf(*map, 41);
    StageButton* locked = ButtonOf(*map, 43);
    ASSERT_NE(cleared, nullptr);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(locked, nullptr);
    Tap(*locked->button->node());
    game.world.RunFrames(1);
    EXPECT_TRUE(clicked.empty());
    Tap(*current->button->node());
    game.world.RunFrames(1);
    EXPECT_EQ(clicked, std::vector<std::int32_t>{41});
    // Two buttons pressed in one frame (a flurry) start one level.
    Tap(*cleared->button->node());
    // Both taps wait for the same frame, and the first one wins: 38 is added and the second 41 is
    // dropped. The 41 raised in an earlier frame does not block it.
    Tap(*current->button->node());
    game.world.RunFrames(1);
    EXPECT_EQ(clicked, (std::vector<std::int32_t>{41, 38}));
    // The map hidden by a transition: its buttons are gone with it.
    map->node()->SetActive(false);
    EXPECT_EQ(map->grid->itemCount(), 0);
    game.world.RunFrames(1);
    EXPECT_EQ(clicked.size(), 2U);
}

TEST_F(StageScrollTest, RevealButtonScrollsToPressableLevelsOnly) {
    SetLastStage(250);
    StageScroll* map = ShowMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(StageScroll::Shown(game.world), map);
    std::string why;
    engine::Node* first = map->RevealButton(1, &why);
    ASSERT_NE(first, nullptr) << why;
    // RevealButton returns the pressable node, whose parent carries the StageButton.
    EXPECT_EQ(first->parent()->GetComponent<StageButton>()->level, 1);
    engine::Node* current = map->RevealButton(251, &why);
    ASSERT_NE(current, nullptr) << why;
    EXPECT_EQ(current->parent()->GetComponent<StageButton>()->level, 251);
    // Levels 252 and 2300 exist but are locked at progress 250; 0, -1 and 2301 lie outside the
    // list. Clearing the text before each call proves that this refusal gave its own reason.
    for (std::int32_t bad : {0, 252, 2300, 2301, -1}) {
        why.clear();
        EXPECT_EQ(map->RevealButton(bad, &why), nullptr) << bad;
        EXPECT_FALSE(why.empty());
    }
    // A hidden map no longer counts as shown, even though its node still exists.
    map->node()->SetActive(false);
    EXPECT_EQ(StageScroll::Shown(game.world), nullptr);
}

}  // namespace
