// The popup list: joining on the first frame, the back key, closing, destruction.
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Node.h"
#include "shell/QePopup.h"
#include "support/HeadlessWorld.h"
#include "support/TestPopup.h"

namespace {

using testsupport::HeadlessWorld;
using testsupport::TestPopup;

// Gives each test its own world and a full-screen layer as the popups' parent. The popup list is
// static, so it is the end of a world that keeps one test's popups out of the next.
class QePopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestPopup::Register();
        layer = game.world.CreateNode("PopupLayer");
        layer->SetSizeDelta({720.0F, 1280.0F});
    }

    // Creates the popup without running a frame. It is therefore not in the list until the test
    // runs one.
    TestPopup* Open(engine::Node* parent = nullptr) {
        return QePopup::Create<TestPopup>(TestPopup::kTemplate, parent != nullptr ? parent : layer);
    }

    HeadlessWorld game;
    engine::Node* layer = nullptr;
};

TEST_F(QePopupTest, APopupJoinsTheListOnItsFirstFrameAndFillsItsParent) {
    TestPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->templateName(), "POPUP_TEST");
    // Scale and position are set wrong on purpose, to show that the first frame resets them and
    // fits the popup to its parent.
    popup->node()->SetLocalScale({0.3F, 0.3F, 1.0F});
    popup->node()->SetLocalPosition({40.0F, 90.0F, 0.0F});
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
    game.world.RunFrames(1);
    ASSERT_EQ(QePopup::GetPopupCount(), 1);
    EXPECT_EQ(QePopup::listPopup().back(), popup);
    const engine::Node* n = popup->node();
    EXPECT_EQ(n->localScale(), (engine::Vec3{1.0F, 1.0F, 1.0F}));
    EXPECT_EQ(n->localPosition(), (engine::Vec3{0.0F, 0.0F, 0.0F}));
    EXPECT_EQ(n->size(), (engine::Vec2{720.0F, 1280.0F}));
}

// The key goes to the last popup in the list, and the new one is not there until its first frame.
// The first popup takes the press and closes, so afterwards the list holds the second alone.
TEST_F(QePopupTest, TheBackKeyInTheFrameAPopupOpensGoesToThePopupBelow) {
    TestPopup* first = Open();
    game.world.RunFrames(1);
    TestPopup* second = Open();
    QePopup::BackButtonPressed();  // same frame: `second` has not started
    EXPECT_EQ(first->backPresses, 1);
    EXPECT_EQ(second->backPresses, 0);
    game.world.RunFrames(1);
    ASSERT_EQ(QePopup::GetPopupCount(), 1);
    EXPECT_EQ(QePopup::listPopup().back(), second);
}

TEST_F(QePopupTest, WithTwoPopupsTheBackKeyClosesTheLastThenTheFirst) {
    TestPopup* first = Open();
    game.world.RunFrames(1);
    TestPopup* second = Open();
    game.world.RunFrames(1);
    ASSERT_EQ(QePopup::GetPopupCount(), 2);
    QePopup::BackButtonPressed();
    EXPECT_EQ(second->backPresses, 1);
    EXPECT_EQ(first->backPresses, 0);
    // The list shrinks during the press itself, so a second press in the same frame already
    // reaches the popup below. The nodes are gone once the frame has run.
    ASSERT_EQ(QePopup::GetPopupCount(), 1);
    EXPECT_EQ(QePopup::listPopup().back(), first);
    QePopup::BackButtonPressed();
    EXPECT_EQ(first->backPresses, 1);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
    game.world.RunFrames(1);
    EXPECT_EQ(layer->childCount(), 0U);
}

// An empty list has no last popup to read, so the press must end in a log line.
TEST_F(QePopupTest, TheBackKeyWithNoPopupOnlyLogs) {
    engine::LogCapture log;
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
    QePopup::BackButtonPressed();
    EXPECT_TRUE(log.Contains("check GetPopupCount() first"));
}

// onClose belongs to a deliberate close. A popup that goes down with its screen leaves the list
// without running it.
TEST_F(QePopupTest, DestroyingTheParentRemovesThePopupWithoutOnClose) {
    engine::Node* screen = layer->CreateChild("Screen");
    TestPopup* popup = Open(screen);
    int closes = 0;
    popup->onClose = [&] { ++closes; };
    game.world.RunFrames(1);
    ASSERT_EQ(QePopup::GetPopupCount(), 1);
    screen->Destroy();
    game.world.RunFrames(1);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
    EXPECT_EQ(closes, 0);
}

TEST_F(QePopupTest, CloseTwiceRunsOnCloseOnceAndTheLaterDestructionChangesNothing) {
    TestPopup* below = Open();
    game.world.RunFrames(1);
    TestPopup* popup = Open();
    game.world.RunFrames(1);
    int closes = 0;
    popup->onClose = [&] { ++closes; };
    // A handle can be asked whether its node is still alive. The popup pointer must not be used
    // once the frame below has destroyed the node.
    engine::NodeHandle node = popup->node()->handle();
    popup->Close();
    popup->Close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(popup->isClosed);
    // The closed popup is hidden at once, although its node lives until the end of the frame.
    EXPECT_FALSE(node.Get()->activeSelf());
    ASSERT_EQ(QePopup::GetPopupCount(), 1);
    EXPECT_EQ(QePopup::listPopup().back(), below);
    game.world.RunFrames(1);  // the node goes at the end of the frame; `below` stays
    EXPECT_FALSE(node.Alive());
    // Destruction also takes a popup off the list. For one that has already left through Close it
    // must not remove the popup below as well.
    EXPECT_EQ(QePopup::GetPopupCount(), 1);
    EXPECT_EQ(closes, 1);
}

// Close works on a popup that is not in the list yet: onClose runs once, and the later frames do
// not add it.
TEST_F(QePopupTest, APopupClosedBeforeItsFirstFrameNeverJoins) {
    TestPopup* popup = Open();
    int closes = 0;
    popup->onClose = [&] { ++closes; };
    popup->Close();
    game.world.RunFrames(2);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
    EXPECT_EQ(closes, 1);
}

// The report is sent on creation, so no frame is needed here. Two openings give two events.
TEST_F(QePopupTest, OpeningRecordsShowPopupWithTheClassNameEachTime) {
    Open();
    Open();
    EXPECT_EQ(game.analytics.EventNames(), (std::vector<std::string>{"ShowPopup_TestPopup", "ShowPopup_TestPopup"}));
}

TEST_F(QePopupTest, AMissingTemplateOrOneWithoutThePopupClassOpensNothing) {
    engine::LogCapture log;
    EXPECT_EQ(QePopup::Create<TestPopup>("Templates/POPUP_NOWHERE", layer), nullptr);
    ASSERT_TRUE(game.world.templates().AddFromText("Templates/POPUP_PLAIN", R"({"name": "Plain"})"));
    // The template loads, but its root has no TestPopup. Create returns null and logs the class it
    // looked for.
    EXPECT_EQ(QePopup::Create<TestPopup>("Templates/POPUP_PLAIN", layer), nullptr);
    EXPECT_TRUE(log.Contains("has no TestPopup on its root"));
    // A failed opening must not be counted as a shown popup.
    EXPECT_EQ(game.analytics.CountEvents("ShowPopup_TestPopup"), 0);
    // After a frame the layer is empty, so the node built from the plain template was not left
    // behind.
    game.world.RunFrames(1);
    EXPECT_EQ(layer->childCount(), 0U);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
}

// The list outlives the world's nodes, so a reset has to clear it. Otherwise it would keep
// pointers to destroyed popups.
TEST_F(QePopupTest, AWorldResetEmptiesTheList) {
    Open();
    game.world.RunFrames(1);
    ASSERT_EQ(QePopup::GetPopupCount(), 1);
    game.world.Reset();
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
}

}  // namespace
