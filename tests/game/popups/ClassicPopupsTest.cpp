#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PopupTestHelpers.h"
#include "ServicesFixture.h"
#include "game/popups/AllClearPopup.h"
#include "game/popups/ExitPopup.h"
#include "game/popups/GiftPopup.h"
#include "game/popups/NetworkPopup.h"
#include "game/popups/PromoPopup.h"
#include "game/popups/ReviewPopup.h"
#include "game/popups/ShopPopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "player/SettingPopup.h"
#include "services/AdsManager.h"
#include "services/ConfigManager.h"
#include "services/QeNative.h"
#include "shell/Indicator.h"
#include "shell/PrefabPool.h"

namespace {

using platform::AdFormat;
using popuptest::IsOpen;
using popuptest::Tap;
using popuptest::Text;

class ClassicPopupsTest : public servicestest::ServicesFixture {
protected:
    // Replacing the quit service lets a test count quit requests while the test process keeps
    // running.
    ClassicPopupsTest() {
        layer = world().CreateNode("uiPopup");
        PlatformServices::Installed().quit = [this] { ++quits; };
    }

    // Opens the popup of `field` in the layer, counts its close actions, runs its first frame.
    template <class T>
    T* Open(std::string PrefabPool::*field) {
        // A failed creation returns before the counter is attached or a frame runs, so callers
        // must check for null before using the popup.
        T* popup = QePopup::Create<T>(PrefabPool::Instance()->*field, layer);
        if (popup == nullptr) return nullptr;
        // The counter has to be attached before any close can happen, and it takes the popup's
        // single onClose slot. A test that sets its own onClose afterwards loses the count.
        popup->onClose = [this] { ++closes; };
        world().RunFrames(1);
        return popup;
    }

    // A started ad policy with a rewarded video ready.
    void VideoReady() {
        (void)AdsManager::Instance();
        // The order counts here: the ad manager exists and has had a frame before initialization
        // is reported done, and only then is a rewarded video reported as loaded.
        world().RunFrames(1);
        ads.InitializeDone();
        ads.Loaded(AdFormat::Rewarded);
    }

    engine::Node* layer = nullptr;
    // Shared by every popup a test opens, so a test that opens several must reset it or expect the
    // sum.
    int closes = 0;
    int quits = 0;
};

// A small public door so the table can open any popup type.
class PopupTable : public ClassicPopupsTest {
public:
    // Open is protected in the base fixture, and the free function OpenRow below cannot reach it;
    // this public wrapper can be called from there.
    template <class T>
    QePopup* OpenAny(std::string PrefabPool::*field) {
        return Open<T>(field);
    }
};

// One popup's expected behaviour: whether the back key closes it, and the name of the button that
// must.
struct Row {
    const char* name;
    QePopup* (*open)(PopupTable&);
    bool backCloses;
    const char* closeControl;
};

// Taking the prefab field as a template argument turns each popup type into a plain function with
// the same signature, which is what lets a captureless pointer sit in the table.
template <class T, std::string PrefabPool::*Field>
QePopup* OpenRow(PopupTable& t) {
    return t.OpenAny<T>(Field);
}

// Gift is the one row the back key must not close. A new popup needs a row here to get the close
// checks below.
const Row kRows[] = {
    {"gift", &OpenRow<GiftPopup, &PrefabPool::POPUP_GIFT>, false, "btnOk"},
    {"review", &OpenRow<ReviewPopup, &PrefabPool::POPUP_REVIEW>, true, "btnClose"},
    {"all clear", &OpenRow<AllClearPopup, &PrefabPool::POPUP_ALL_STAGE_CLEAR>, true, "btnClose"},
    {"exit", &OpenRow<ExitPopup, &PrefabPool::POPUP_EXIT>, true, "btnCancel"},
    {"network", &OpenRow<NetworkPopup, &PrefabPool::POPUP_INTERNET>, true, "btnOk"},
    {"promo", &OpenRow<PromoPopup, &PrefabPool::POPUP_MORE_GAMES>, true, "btnClose"},
    {"shop", &OpenRow<ShopPopup, &PrefabPool::POPUP_SHOP>, true, "btnClose"},
    {"settings", &OpenRow<SettingPopup, &PrefabPool::POPUP_SETTING>, true, "btnClose"},
};

}  // namespace

// Each row is opened twice, once for the back key and once for its button, and both rounds must
// end with no popup left so that the next one starts clean.
TEST_F(PopupTable, TheBackKeyAndTheCloseControlOfEveryPopupCloseItOnceOrLeaveIt) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        closes = 0;
        QePopup* popup = row.open(*this);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(IsOpen(popup));
        QePopup::BackButtonPressed();
        QePopup::BackButtonPressed();  // a second press while the exit clip plays changes nothing
        world().RunFor(0.5);
        // IsOpen only compares the address with the listed popups and never reads through it, so
        // asking about a popup that is already gone is fine.
        EXPECT_EQ(!IsOpen(popup), row.backCloses);
        EXPECT_EQ(closes, row.backCloses ? 1 : 0);
        // A popup that ignored the back key is closed from code here; otherwise it would still be
        // counted below and lie under the second one.
        if (!row.backCloses) popup->Close();
        world().RunFrames(1);
        EXPECT_EQ(QePopup::GetPopupCount(), 0);

        // The first round has already counted a close, so without this reset the button would
        // appear to close twice.
        closes = 0;
        popup = row.open(*this);
        ASSERT_NE(popup, nullptr);
        engine::Node* root = popup->node();
        ASSERT_TRUE(Tap(root, row.closeControl)) << row.closeControl;
        world().RunFor(0.5);
        EXPECT_FALSE(IsOpen(popup));
        EXPECT_EQ(closes, 1);
        world().RunFrames(1);
        EXPECT_EQ(QePopup::GetPopupCount(), 0);
    }
}

TEST_F(ClassicPopupsTest, CloseTwiceRunsTheCloseActionOnce) {
    auto* popup = Open<NetworkPopup>(&PrefabPool::POPUP_INTERNET);
    ASSERT_NE(popup, nullptr);
    popup->Close();
    popup->Close();
    // Checked before any frame runs, so the action has to fire inside the first Close call and not
    // at the end of a clip.
    EXPECT_EQ(closes, 1);
    world().RunFrames(1);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
}

TEST_F(ClassicPopupsTest, TheGiftIsTakenOnceAndItsMarkIsDurableBeforeTheHint) {
    GameData::Instance()->stage = 100;
    auto* gift = Open<GiftPopup>(&PrefabPool::POPUP_GIFT);
    ASSERT_NE(gift, nullptr);
    gift->SetLevel(100);
    EXPECT_NE(Text(gift->node(), "txtGift").find("Level 100"), std::string::npos)
        << Text(gift->node(), "txtGift");
    // The back key must not let the player skip the gift, so the popup is still open after the
    // time a close would take.
    QePopup::BackButtonPressed();
    world().RunFor(0.5);
    EXPECT_TRUE(IsOpen(gift));

    ASSERT_TRUE(Tap(gift->node(), "btnOk"));
    EXPECT_EQ(GameData::Instance()->HintCount(), PrefKeys::HintDefault + 1);
    EXPECT_EQ(closes, 1);
    // The copy holds what was committed at this moment, with no frame run since the tap. Both the
    // gift mark and the new hint count must therefore be committed within the click itself.
    const auto afterCrash = game.prefs.CommittedCopy();
    EXPECT_EQ(afterCrash.GetInt(PrefKeys::StageGift(100), 0), 1);
    EXPECT_EQ(afterCrash.GetInt(PrefKeys::Hint, PrefKeys::HintDefault), PrefKeys::HintDefault + 1);
    world().RunFrames(1);

    // A second popup for the same level (a replay, or the flow run twice) gives nothing.
    auto* again = Open<GiftPopup>(&PrefabPool::POPUP_GIFT);
    ASSERT_NE(again, nullptr);
    again->SetLevel(100);
    ASSERT_TRUE(Tap(again->node(), "btnOk"));
    // The mark for level 100 is already set, so the count stays one above the default, yet the tap
    // still closes the popup.
    EXPECT_EQ(GameData::Instance()->HintCount(), PrefKeys::HintDefault + 1);
    EXPECT_FALSE(IsOpen(again));
}

TEST_F(ClassicPopupsTest, TheGiftMarkWrittenBeforeACrashBlocksASecondGift) {
    // The mark reached the disk, the hint did not: after the restart no second gift.
    game.prefs.SetInt(PrefKeys::StageGift(200), 1);
    // Only the mark is committed, with no matching hint, which is the state a crash between the
    // two writes would leave behind.
    game.prefs.Flush();
    auto* gift = Open<GiftPopup>(&PrefabPool::POPUP_GIFT);
    ASSERT_NE(gift, nullptr);
    gift->SetLevel(200);
    gift->OnClickOk();
    EXPECT_EQ(GameData::Instance()->HintCount(), PrefKeys::HintDefault);
}

// Three ways to close are tried while the indicator is up: the back key, the button and a direct
// call. None may close the popup or run its close action.
TEST_F(ClassicPopupsTest, TheShopDoesNotCloseWhileTheIndicatorShows) {
    auto* shop = Open<ShopPopup>(&PrefabPool::POPUP_SHOP);
    ASSERT_NE(shop, nullptr);
    Indicator::Instance()->Show(true);
    QePopup::BackButtonPressed();
    ASSERT_TRUE(Tap(shop->node(), "btnClose"));
    shop->Close();
    world().RunFor(0.5);
    EXPECT_TRUE(IsOpen(shop));
    EXPECT_EQ(closes, 0);

    // The indicator comes up while the close clip plays: the popup stays and shows again.
    Indicator::Instance()->Hide();
    QePopup::BackButtonPressed();
    // A tenth of a second is inside the close clip, so the indicator appears with the close
    // already under way but not finished.
    world().RunFor(0.1);
    Indicator::Instance()->Show(false);
    world().RunFor(0.5);
    EXPECT_TRUE(IsOpen(shop));

    Indicator::Instance()->Hide();
    QePopup::BackButtonPressed();
    world().RunFor(0.5);
    EXPECT_FALSE(IsOpen(shop));
    // One, not two: the interrupted attempt must not have run the close action.
    EXPECT_EQ(closes, 1);
}

TEST_F(ClassicPopupsTest, OnlyTheRewardReportGrantsAHintExactlyOncePerVideo) {
    std::vector<int> bought;
    ShopPopup::OnHintBought.Add([&bought](std::int32_t n) { bought.push_back(n); });
    VideoReady();
    auto* shop = Open<ShopPopup>(&PrefabPool::POPUP_SHOP);
    ASSERT_NE(shop, nullptr);
    // Later checks are relative to this count, so they do not depend on the default number of
    // hints.
    const int start = GameData::Instance()->HintCount();

    // Closed early: nothing.
    ASSERT_TRUE(Tap(shop->node(), "btnRewardAds"));
    EXPECT_EQ(ads.CountCalls("ShowRewarded"), 1);
    // Hiding the video without a reward report stands for closing it early.
    ads.Hidden(AdFormat::Rewarded);
    EXPECT_EQ(GameData::Instance()->HintCount(), start);
    EXPECT_TRUE(bought.empty());

    // Watched, with the report repeated: one hint.
    ads.Loaded(AdFormat::Rewarded);
    ASSERT_TRUE(Tap(shop->node(), "btnRewardAds"));
    // Both reports arrive before the video is hidden and belong to the same showing, so the second
    // must be ignored.
    ads.RewardReceived();
    ads.RewardReceived();
    ads.Hidden(AdFormat::Rewarded);
    EXPECT_EQ(GameData::Instance()->HintCount(), start + 1);
    // A single entry with the value 1 shows that listeners are also told once, not only that the
    // count rose once.
    EXPECT_EQ(bought, std::vector<int>{1});

    // A second video in a row: a second hint; the popup stays open throughout.
    ads.Loaded(AdFormat::Rewarded);
    ASSERT_TRUE(Tap(shop->node(), "btnRewardAds"));
    ads.RewardReceived();
    ads.Hidden(AdFormat::Rewarded);
    EXPECT_EQ(GameData::Instance()->HintCount(), start + 2);
    EXPECT_TRUE(IsOpen(shop));

    // No video ready: nothing shown, nothing granted.
    ads.ClearCalls();
    ASSERT_TRUE(Tap(shop->node(), "btnRewardAds"));
    EXPECT_EQ(ads.CountCalls("ShowRewarded"), 0);
    EXPECT_EQ(GameData::Instance()->HintCount(), start + 2);
    EXPECT_EQ(bought.size(), 2U);
}

TEST_F(ClassicPopupsTest, ARewardReportedAfterTheShopClosedStillGrantsOneHint) {
    VideoReady();
    auto* shop = Open<ShopPopup>(&PrefabPool::POPUP_SHOP);
    ASSERT_NE(shop, nullptr);
    const int start = GameData::Instance()->HintCount();
    // The video is started and the shop closed before the reward comes in, so the grant cannot
    // depend on the shop still being open.
    shop->OnClickRewardAds();
    shop->Close();
    world().RunFrames(2);
    ads.RewardReceived();
    EXPECT_EQ(GameData::Instance()->HintCount(), start + 1);
}

TEST_F(ClassicPopupsTest, TheReviewPopupRemembersTheCampaignAndOpensTheStorePage) {
    ConfigManager::Instance()->REVIEW_POPUP_ID = 2;
    auto* review = Open<ReviewPopup>(&PrefabPool::POPUP_REVIEW);
    ASSERT_NE(review, nullptr);
    // Read before any button is tapped: opening the popup is enough to store the campaign id, so
    // closing it unanswered counts as seen.
    EXPECT_EQ(game.prefs.GetInt(PrefKeys::ReviewedId, 0), 2);
    ASSERT_TRUE(Tap(review->node(), "btnReview"));
    // The tap sets this flag as well as opening the page, since the player is about to leave the
    // game and come back.
    EXPECT_TRUE(AdsManager::Instance()->isPauseAdsProtected);
    EXPECT_EQ(native.opened(), std::vector<std::string>{std::string(Define::ReviewUrl)});
    world().RunFor(0.5);
    EXPECT_FALSE(IsOpen(review));
}

TEST_F(ClassicPopupsTest, TheAllClearShareStaysOpenAndProtectsTheReturn) {
    auto* clear = Open<AllClearPopup>(&PrefabPool::POPUP_ALL_STAGE_CLEAR);
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(Tap(clear->node(), "btnShare"));
    EXPECT_EQ(native.shared(), std::vector<std::string>{QeNative::ShareMessage()});
    EXPECT_TRUE(AdsManager::Instance()->isPauseAdsProtected);
    world().RunFor(0.5);
    // Unlike the review button, sharing does not close the popup, even after the time a close clip
    // needs.
    EXPECT_TRUE(IsOpen(clear));
}

TEST_F(ClassicPopupsTest, QuitEndsTheProgramAndTheBackKeyOnlyClosesThePopup) {
    auto* exit = Open<ExitPopup>(&PrefabPool::POPUP_EXIT);
    ASSERT_NE(exit, nullptr);
    QePopup::BackButtonPressed();
    world().RunFor(0.5);
    EXPECT_FALSE(IsOpen(exit));
    // Closing the exit popup with the back key must not count as a wish to quit.
    EXPECT_EQ(quits, 0);

    exit = Open<ExitPopup>(&PrefabPool::POPUP_EXIT);
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(Tap(exit->node(), "btnQuit"));
    EXPECT_EQ(quits, 1);
}

TEST_F(ClassicPopupsTest, EachPromotionEntryOpensItsOwnAddress) {
    auto* promo = Open<PromoPopup>(&PrefabPool::POPUP_MORE_GAMES);
    ASSERT_NE(promo, nullptr);
    for (const char* name : {"btnPromoClassic", "btnPromoTournament", "btnPromoPacks"}) {
        ASSERT_TRUE(Tap(promo->node(), name)) << name;
    }
    // The size is asserted first because the next line indexes the list. Addresses are recorded in
    // tapping order, so index 1 belongs to btnPromoTournament.
    ASSERT_EQ(native.opened().size(), 3U);
    EXPECT_EQ(native.opened()[1], "https://quillmere.example/tournament");
    EXPECT_TRUE(IsOpen(promo));
}
