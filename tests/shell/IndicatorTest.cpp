// The busy indicator: showing, dimming, swallowing presses, staying on top of a newly
// loaded scene, and the faded scene switch.
#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "shell/Indicator.h"
#include "support/HeadlessWorld.h"

namespace {

using testsupport::HeadlessWorld;

// A scene root that covers the whole 720 by 1280 screen with an image, so it would hide an
// indicator drawn below it.
constexpr const char* kScene = R"({"name": "Scene_Next", "sizeDelta": [720, 1280],
  "components": [ { "type": "Image", "color": "#203040" } ]})";

// A full-screen button on a scene root of its own, counting clicks.
engine::Button* FullScreenButton(engine::World& world, int* clicks) {
    // The listener keeps the pointer to the counter, so the counter must stay in scope for as long
    // as presses are run.
    engine::Node* screen = world.CreateNode("Screen");
    screen->SetSizeDelta({720.0F, 1280.0F});
    screen->AddComponent<engine::Image>();
    auto* button = screen->AddComponent<engine::Button>();
    button->onClick.Add([clicks] { ++*clicks; });
    return button;
}

// Presses and releases the same pointer at one spot, then runs a frame so that the effects of the
// press are in place before the caller checks them.
void Tap(engine::World& world) {
    world.input().PointerDown(0, {10.0F, 10.0F});
    world.input().PointerUp(0, {10.0F, 10.0F});
    world.RunFrames(1);
}

TEST(Indicator, StartsHiddenAndShowsWithOrWithoutTheDimmingImage) {
    HeadlessWorld game;
    Indicator* indicator = Indicator::Instance();
    ASSERT_NE(indicator, nullptr);
    ASSERT_NE(indicator->indicator.Get(), nullptr) << "the template sets the indicator's nodes";
    EXPECT_TRUE(indicator->node()->survivesSceneSwitch);
    EXPECT_FALSE(indicator->IsActive());
    EXPECT_FALSE(indicator->imgFade.Get()->activeSelf());

    indicator->Show(true);
    EXPECT_TRUE(indicator->IsActive());
    engine::Node* black = indicator->imgBlack.Get();
    ASSERT_NE(black, nullptr);
    EXPECT_TRUE(black->activeInHierarchy());
    // The dimming is black at an alpha of 50/255, about 0.2, so the screen below stays visible.
    const engine::Color dim = black->GetComponent<engine::Image>()->color;
    EXPECT_EQ(dim, (engine::Color{0.0F, 0.0F, 0.0F, 50.0F / 255.0F}));

    // A second Show replaces the first one's dimming: the indicator stays up while the black image
    // goes.
    indicator->Show(false);
    EXPECT_TRUE(indicator->IsActive());
    EXPECT_FALSE(black->activeInHierarchy());
    indicator->Hide();
    EXPECT_FALSE(indicator->IsActive());
}

// A component added by hand has no template to fill in its node references. Instance() returns
// this bare one, so callers elsewhere would reach it too, and their calls must cope with the empty
// references. Hold answers 0, the id that stands for no hold.
TEST(Indicator, WithoutItsNodesShowAndHideDoNothing) {
    HeadlessWorld game;
    auto* bare = game.world.CreateNode("Indicator")->AddComponent<Indicator>();
    ASSERT_EQ(Indicator::Instance(), bare);
    bare->Show(true);
    EXPECT_FALSE(bare->IsActive());
    bare->Hide();
    EXPECT_FALSE(bare->IsActive());
    EXPECT_EQ(bare->Hold(true), 0u) << "nothing to hold";
    EXPECT_FALSE(bare->IsActive());
}

TEST(Indicator, AShownIndicatorSwallowsPressesDimmedOrNot) {
    struct Case {
        const char* name;
        bool show;
        bool black;
        int clicks;
    };
    // The last number is the clicks expected from the first tap: 1 when the indicator is hidden, 0
    // when it is shown, whether dimmed or not.
    const Case cases[] = {{"hidden", false, false, 1}, {"shown", true, false, 0}, {"shown dimmed", true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessWorld game;
        int clicks = 0;
        FullScreenButton(game.world, &clicks);
        Indicator* indicator = Indicator::Instance();
        game.world.RunFrames(1);
        if (c.show) indicator->Show(c.black);
        Tap(game.world);
        EXPECT_EQ(clicks, c.clicks);
        // Hiding is harmless in the case where nothing was shown. The counter runs on from the
        // first tap, hence one more than the case's own number.
        indicator->Hide();
        Tap(game.world);
        EXPECT_EQ(clicks, c.clicks + 1) << "hidden again, the press reaches the screen";
    }
}

// Each hold has its own id and its own wish for dimming. The indicator is active while a hold or a
// Show stands, and the black image is visible while at least one of them asks for it.
TEST(Indicator, OverlappingHoldsKeepItShownUntilTheLastOneIsReleased) {
    HeadlessWorld game;
    int clicks = 0;
    FullScreenButton(game.world, &clicks);
    Indicator* indicator = Indicator::Instance();
    game.world.RunFrames(1);
    engine::Node* black = indicator->imgBlack.Get();
    ASSERT_NE(black, nullptr);

    // A page load (no dimming) and a report (dimmed) wait at once; the page ends first.
    const Indicator::HoldId page = indicator->Hold(false);
    const Indicator::HoldId report = indicator->Hold(true);
    EXPECT_NE(page, report);
    EXPECT_TRUE(black->activeInHierarchy()) << "dimmed while any hold asks for it";
    indicator->Release(page);
    EXPECT_TRUE(indicator->IsActive()) << "the report still waits";
    EXPECT_TRUE(black->activeInHierarchy());
    Tap(game.world);
    EXPECT_EQ(clicks, 0) << "presses stay swallowed while a hold stands";
    // The page's id is already spent and 0 is no hold. Neither may take away the report's hold, so
    // the count stays at 1.
    indicator->Release(page);
    indicator->Release(0);
    EXPECT_EQ(indicator->HoldCount(), 1u) << "a second release of the same hold changes nothing";
    indicator->Release(report);
    EXPECT_FALSE(indicator->IsActive());
    Tap(game.world);
    EXPECT_EQ(clicks, 1);

    // Show and Hide are one switch beside the holds: Hide ends the Show only.
    const Indicator::HoldId claim = indicator->Hold(false);
    // The hold asked for no dimming, so the black image comes from the Show alone and goes with
    // Hide, while the hold keeps the indicator active.
    indicator->Show(true);
    EXPECT_TRUE(black->activeInHierarchy());
    indicator->Hide();
    EXPECT_TRUE(indicator->IsActive()) << "the hold still stands";
    EXPECT_FALSE(black->activeInHierarchy());
    indicator->Release(claim);
    EXPECT_FALSE(indicator->IsActive());
    indicator->Show(false);
    // This id was released above. Releasing it again must leave the Show that began in between
    // untouched.
    indicator->Release(claim);
    EXPECT_TRUE(indicator->IsActive()) << "a released hold does not end a Show";
    indicator->Hide();
    EXPECT_FALSE(indicator->IsActive());
}

// A late callback may still carry an id from a world that is gone. Ids therefore must not repeat
// from one world to the next: if each world began counting afresh, both first holds here would
// share an id and the old one would release the current one.
TEST(Indicator, AHoldOfAnEarlierWorldReleasesNothingInTheNext) {
    Indicator::HoldId old = 0;
    {
        HeadlessWorld first;
        old = Indicator::Instance()->Hold(true);
        EXPECT_NE(old, 0u);
    }
    HeadlessWorld game;
    Indicator* indicator = Indicator::Instance();
    const Indicator::HoldId current = indicator->Hold(true);
    // Called on the class and not on an instance, because the caller cannot know whether the
    // indicator that gave out the id still exists.
    Indicator::ReleaseIfAlive(old);
    EXPECT_TRUE(indicator->IsActive());
    Indicator::ReleaseIfAlive(current);
    EXPECT_FALSE(indicator->IsActive());
}

TEST(Indicator, StaysAboveASceneLoadedAfterIt) {
    HeadlessWorld game;
    // Registers the text under the scene's name, so that LoadScene finds it without a file.
    ASSERT_TRUE(game.world.templates().AddFromText("Scene_Next", kScene));
    Indicator* indicator = Indicator::Instance();
    game.world.RunFrames(1);
    ASSERT_NE(game.world.LoadScene("Scene_Next"), nullptr);
    indicator->Show(false);
    game.world.RunFrames(1);
    // The last root is drawn on top and is hit first. The new scene was added after the indicator,
    // so the indicator has to move itself back to the end.
    EXPECT_EQ(game.world.roots().back(), indicator->node());
    EXPECT_TRUE(game.world.input().Raycast({0.0F, 0.0F})->IsChildOf(indicator->node()));
}

// Follows one fade through three points in time: 0.25 seconds (still darkening over the old
// scene), 0.55 (switched, still mostly black) and 1.15 (finished, fade image off).
TEST(Indicator, FadeSceneSwitchesBehindBlackAndSurvivesTheSwitch) {
    HeadlessWorld game;
    ASSERT_TRUE(game.world.templates().AddFromText("Scene_Next", kScene));
    engine::NodeHandle oldScene = game.world.CreateNode("Scene_Old")->handle();
    Indicator* indicator = Indicator::Instance();
    engine::NodeHandle self = indicator->node()->handle();
    game.world.RunFrames(1);

    indicator->FadeScene("Scene_Next");
    engine::LogCapture log;
    // The second request is refused with a log line and does not restart the running fade.
    indicator->FadeScene("Scene_Next");
    EXPECT_TRUE(log.Contains("a scene fade is already running"));
    // Looks the image up on each call, so every check reads the alpha of that moment.
    auto fadeAlpha = [&] { return indicator->imgFade.Get()->GetComponent<engine::Image>()->color.a; };
    EXPECT_TRUE(indicator->imgFade.Get()->activeSelf());
    game.world.RunFor(0.25);
    EXPECT_GT(fadeAlpha(), 0.2F);
    EXPECT_LT(fadeAlpha(), 0.95F);
    EXPECT_TRUE(oldScene.Alive()) << "the old scene stays until the screen is black";

    game.world.RunFor(0.3);
    EXPECT_FALSE(oldScene.Alive());
    // The indicator's node has to outlive the switch, since the fade back in is still running on
    // it.
    ASSERT_TRUE(self.Alive());
    EXPECT_EQ(Indicator::Instance(), indicator);
    ASSERT_NE(game.world.Find("Scene_Next"), nullptr);
    EXPECT_EQ(game.world.roots().back(), indicator->node()) << "the new scene draws under the fade";
    EXPECT_GT(fadeAlpha(), 0.7F);

    game.world.RunFor(0.6);
    EXPECT_FALSE(indicator->imgFade.Get()->activeSelf());
    EXPECT_FALSE(indicator->IsFading());
}

}  // namespace
