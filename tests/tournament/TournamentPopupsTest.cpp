/*
 * Drives the nickname, avatar, reward and result popups through their own controls and checks
 * three things afterwards: what was posted, what GameData and the preferences hold, and whether
 * the popup closed. Most tests create a popup directly on the fixture's canvas; a few go through
 * the lobby, which opens popups by itself. Answers arrive when frames run, so the state while
 * waiting is checked between the click and the next frame. StoredInt is used where a value has to
 * survive a restart.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TournamentLobbyFixture.h"
#include "board/SpritePool.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Toggle.h"
#include "platform/headless/ScriptedNativeBridge.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "player/SettingPopup.h"
#include "services/PlatformServices.h"
#include "shell/Indicator.h"
#include "shell/PrefabPool.h"
#include "tournament/AvatarPopup.h"
#include "tournament/NamePopup.h"
#include "tournament/NicknameRules.h"
#include "tournament/TResultPopup.h"
#include "tournament/TRewardPopup.h"
#include "tournament/TournamentClient.h"
#include "tournament/Tournament.h"
#include "tournament/TournamentRequests.h"
#include "tournament/TournamentText.h"

namespace {

using tournament_test::Accepted;
using tournament_test::LobbyFixture;
namespace endpoint = tournament::endpoint;

// A refusal arrives with HTTP status 200 and differs from an accepted answer by its nonzero packet
// status, so the client has to read the body.
constexpr const char* kRefused = R"({"result_packet":{"status":16}})";

engine::InputField* FieldOf(NamePopup& popup) { return popup.input.Get()->GetComponent<engine::InputField>(); }
engine::Button* SubmitOf(NamePopup& popup) { return popup.btnSubmit.Get()->GetComponent<engine::Button>(); }

TEST(NicknameRules, TrimsAndRefusesWhatTheServerWouldRefuse) {
    struct Case {
        const char* typed;
        std::optional<std::string> sent;
    };
    // Trimming comes first, then the limit of 20, counted in characters and not bytes. A leading
    // G* is refused with a capital G alone, and control characters, invalid UTF-8 and blank names
    // are refused as well. The split literals keep the b out of the hex escape, which would
    // otherwise take it as another digit.
    const std::vector<Case> cases = {
        {"  Ann  ", "Ann"},
        {" a", "a"},
        {"<b>Bo</b>", "<b>Bo</b>"},  // allowed; shown escaped
        {"<color=red>Bo</color>", std::nullopt},  // 21 characters
        {"\xED\x95\x9C\xEA\xB8\x80", "\xED\x95\x9C\xEA\xB8\x80"},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", std::nullopt},
        {"G*12", std::nullopt},
        {"g*12", "g*12"},
        {"aG*1", "aG*1"},
        {"a\x01" "b", std::nullopt},
        {"a\xC2\x85" "b", std::nullopt},
        {"bad\xff", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(nickname_rules::Check(c.typed), c.sent);
    }
}

class NamePopupTest : public ::testing::Test {
protected:
    // GoogleTest builds a new object for each test, so every test starts with a fresh world, popup
    // and counter.
    LobbyFixture f;
    NamePopup* popup = nullptr;
    int changes = 0;

    void SetUp() override {
        popup = QePopup::Create<NamePopup>(PrefabPool::Instance()->POPUP_NICKNAME, f.canvas);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use popup
        // without checking it.
        ASSERT_NE(popup, nullptr);
        popup->onChanged = [this] { ++changes; };
        f.Frames(1);
    }
    // The text goes through the input field, so the field's own limits apply before the popup's
    // check sees it.
    void Submit(const std::string& text) {
        FieldOf(*popup)->SetText(text);
        SubmitOf(*popup)->Click();
    }
};

TEST_F(NamePopupTest, BlankOrRefusableNamesAreNeverSent) {
    // The third name becomes a placeholder name only once trimmed, so it shows that the check
    // looks at the trimmed text. In the last one, \xc3 opens a two-byte character that the bracket
    // does not complete.
    for (const char* typed : {"   ", "G*me", "  G*x ", "bad\xc3("}) {
        SCOPED_TRACE(typed);
        Submit(typed);
        EXPECT_TRUE(f.Sent(endpoint::kSetNickName).empty());
        EXPECT_TRUE(SubmitOf(*popup)->interactable) << "the player can correct the name";
    }
    EXPECT_TRUE(popup->txtError.Get()->activeSelf());
}

TEST_F(NamePopupTest, TheFieldKeepsTypedNamesWithinWhatTheServerAccepts) {
    engine::InputField* field = FieldOf(*popup);
    field->SetText("123456789012345678901234");
    // The last four of the 24 digits are cut off.
    EXPECT_EQ(field->text(), "12345678901234567890");
    field->SetText("");
    field->Focus();
    // Invalid UTF-8 is rejected as a whole, while a tab or line break is dropped and the rest
    // kept. The final text ab shows that nothing of the rejected input stayed behind.
    EXPECT_FALSE(field->Type("bad\xff"));
    EXPECT_TRUE(field->Type("a\tb\n"));
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(NamePopupTest, ARefusalGivesTheControlsBackAndAnAcceptedNameIsStoredTrimmed) {
    // The answers are used in order: the first submission is refused, the second accepted.
    f.http.Script(LobbyFixture::Url(endpoint::kSetNickName), 200, kRefused);
    f.http.Script(LobbyFixture::Url(endpoint::kSetNickName), 200, Accepted());
    Submit("  Taken ");
    // The controls are locked from the click until the answer, which has not arrived because no
    // frame has run yet.
    EXPECT_FALSE(SubmitOf(*popup)->interactable);
    EXPECT_FALSE(FieldOf(*popup)->interactable);
    SubmitOf(*popup)->Click();  // while waiting nothing more is sent
    f.Frames(1);
    EXPECT_TRUE(SubmitOf(*popup)->interactable);
    EXPECT_TRUE(FieldOf(*popup)->interactable);
    // The held name changes on acceptance alone, so a refused name leaves no trace and onChanged
    // is not called.
    EXPECT_EQ(GameData::Instance()->userData->name, "Me");
    EXPECT_EQ(changes, 0);

    Submit(" <b>Neo</b> ");
    f.Frames(1);
    const auto sent = f.Sent(endpoint::kSetNickName);
    // Two posts for three clicks: the click made while waiting sent nothing.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (nlohmann::json{{"userId", 42}, {"name", "Taken"}}));
    EXPECT_EQ(sent[1]["name"], "<b>Neo</b>");
    // The name is sent and held with its tags as typed; escaping is left to the labels that show
    // it.
    EXPECT_EQ(GameData::Instance()->userData->name, "<b>Neo</b>");
    EXPECT_EQ(changes, 1);
    f.game.world.RunFor(1.0);
    EXPECT_EQ(QePopup::GetPopupCount(), 0) << "closes after its closing animation";
}

TEST_F(NamePopupTest, WithoutNetworkNothingIsSentAndTheControlsComeBack) {
    platform::ScriptedNativeBridge offline;
    offline.reachable = false;
    PlatformServices services;
    services.native = &offline;
    PlatformServices::Install(services);
    Submit("Ann");
    // The controls lock even without a network. The failure is reported in the next frame, so the
    // offline bridge stays installed until that frame has run.
    EXPECT_FALSE(SubmitOf(*popup)->interactable);
    f.Frames(1);
    PlatformServices::Install(PlatformServices{});
    EXPECT_TRUE(f.Sent(endpoint::kSetNickName).empty());
    EXPECT_TRUE(SubmitOf(*popup)->interactable);
    EXPECT_TRUE(FieldOf(*popup)->interactable);
    EXPECT_EQ(GameData::Instance()->userData->name, "Me");
    // Unlike after an accepted name, the popup stays open so that the player can try again.
    EXPECT_EQ(QePopup::GetPopupCount(), 1);
}

TEST(TournamentLobbyPopups, APlaceholderNameOpensTheNicknamePopupAndTheNewNameShowsEscaped) {
    LobbyFixture f;
    // G*1234 has the form of a placeholder name. It must be in place before the lobby is shown,
    // since the lobby then decides whether to ask for a nickname.
    GameData::Instance()->userData->name = "G*1234";
    f.http.Script(LobbyFixture::Url(endpoint::kSetNickName), 200, Accepted());
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    // The lobby places its popups under uiPopup, so the search starts there and not at the canvas.
    auto* popup = lobby->uiPopup.Get()->GetComponentInChildren<NamePopup>();
    ASSERT_NE(popup, nullptr);
    // The text has 12 characters and is allowed, though it would enlarge the label if shown
    // unescaped.
    FieldOf(*popup)->SetText("<size=90>Big");
    SubmitOf(*popup)->Click();
    f.Frames(1);
    EXPECT_EQ(lobby->txtMyName.Get()->GetComponent<engine::Label>()->text, "&lt;size=90>Big");
}

TEST(TournamentLobbyPopups, TheTipShowsOncePerTournament) {
    LobbyFixture f;
    Tournament* lobby = f.ShowLobby();
    ASSERT_NE(lobby, nullptr);
    f.Frames(1);
    // The fixture's name, Me, is no placeholder, so the one popup open is the tip.
    EXPECT_EQ(QePopup::GetPopupCount(), 1);
    QePopup::BackButtonPressed();
    lobby->node()->SetActive(false);
    lobby->node()->SetActive(true);
    f.Frames(1);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
    // The key contains the tournament id, here 7, so another tournament would have its own entry
    // and show its tip once more.
    EXPECT_EQ(f.prefs->GetInt("tournament_tip_7", 0), 1);
}

TEST(AvatarPopup, AFirstOpeningStoresARandomAvatarAndOkStoresTheFirstToggleOn) {
    LobbyFixture f;
    f.http.Script(LobbyFixture::Url(endpoint::kChangeAvatar), 200, kRefused);
    auto* popup = QePopup::Create<AvatarPopup>(PrefabPool::Instance()->POPUP_AVATAR, f.canvas);
    ASSERT_NE(popup, nullptr);
    f.Frames(1);
    ASSERT_EQ(popup->toggles.size(), 30u);
    // The fixture's preference file starts empty, so the popup has to draw an avatar and store it
    // before OK is pressed.
    const int drawn = f.prefs->GetInt("avatar", 0);
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 30);
    // Toggles count from 0 and avatars from 1, so avatar 4 belongs to toggle 3.
    EXPECT_TRUE(popup->toggles[static_cast<std::size_t>(drawn - 1)]->isOn());

    popup->toggles[8]->SetIsOnWithoutNotify(true);
    popup->toggles[3]->SetIsOnWithoutNotify(true);
    popup->OnClickOk();
    // The indicator covers the wait for the server, so it has to be checked before the frame that
    // brings the answer.
    EXPECT_TRUE(Indicator::Instance()->IsActive());
    f.Frames(1);
    EXPECT_EQ(f.prefs->GetInt("avatar", 0), 4) << "the first toggle on wins; a refusal keeps the local choice";
    EXPECT_EQ(f.Sent(endpoint::kChangeAvatar).at(0), (nlohmann::json{{"userId", 42}, {"avatar", 4}}));
    EXPECT_FALSE(Indicator::Instance()->IsActive());
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
}

TEST(AvatarPopup, WithoutAProfileTheChoiceIsOnlyStored) {
    LobbyFixture f;
    GameData::Instance()->userData.reset();
    auto* popup = QePopup::Create<AvatarPopup>(PrefabPool::Instance()->POPUP_AVATAR, f.canvas);
    ASSERT_NE(popup, nullptr);
    f.Frames(1);
    // With every other toggle off, index 11 is the only choice, which is avatar 12.
    for (engine::Toggle* toggle : popup->toggles) toggle->SetIsOnWithoutNotify(false);
    popup->toggles[11]->SetIsOnWithoutNotify(true);
    popup->OnClickOk();
    // Without a profile there is no user id to send, so no request starts and no indicator
    // appears.
    EXPECT_FALSE(Indicator::Instance()->IsActive());
    f.Frames(1);
    EXPECT_TRUE(f.Sent(endpoint::kChangeAvatar).empty());
    EXPECT_EQ(f.StoredInt("avatar", 0), 12);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);
}

TEST(AvatarPopup, TheJoinSendsTheAvatarTheSettingsAndAvatarPopupsShow) {
    struct Case {
        const char* name;
        std::function<void(platform::PreferenceStore&)> store;
        int kept;         // the stored avatar that must stay, 0 when one is drawn
        const char* log;  // the line that says a stored value was replaced
    };
    // Valid values, including the upper limit of 30, must be kept. Values out of range or not
    // numeric are replaced by a drawn avatar and logged; a missing value is drawn without a log
    // line.
    const Case cases[] = {
        {"none", [](platform::PreferenceStore&) {}, 0, nullptr},
        {"in range", [](platform::PreferenceStore& p) { p.SetInt(PrefKeys::Avatar, 12); }, 12, nullptr},
        {"the highest", [](platform::PreferenceStore& p) { p.SetInt(PrefKeys::Avatar, 30); }, 30, nullptr},
        {"99", [](platform::PreferenceStore& p) { p.SetInt(PrefKeys::Avatar, 99); }, 0,
         "stored avatar 99 is outside 1..30"},
        {"negative", [](platform::PreferenceStore& p) { p.SetInt(PrefKeys::Avatar, -4); }, 0,
         "stored avatar -4 is outside 1..30"},
        {"garbage", [](platform::PreferenceStore& p) { p.SetString(PrefKeys::Avatar, "fish"); }, 0,
         "stored avatar \"fish\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyFixture f;
        c.store(*f.prefs);
        // The capture begins after the value is stored and before the join, the step expected to
        // log the replacement.
        engine::LogCapture log;
        TournamentClient::Instance()->JoinTournamentServer();
        f.Frames(1);
        const auto joins = f.Sent(endpoint::kJoinTournament);
        ASSERT_EQ(joins.size(), 1u);
        const int sent = joins[0]["avatar"].get<int>();
        EXPECT_GE(sent, 1);
        EXPECT_LE(sent, 30);
        if (c.kept != 0) {
            EXPECT_EQ(sent, c.kept);
        }
        // A drawn avatar differs from run to run, so the later checks compare with the number sent
        // and not with a fixed one. Reading the file shows that the replacement was written back.
        EXPECT_EQ(f.StoredInt(PrefKeys::Avatar, 0), sent) << "the avatar sent is the one stored";
        EXPECT_EQ(log.Contains("stored avatar"), c.log != nullptr);
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains(c.log));
        }

        auto* settings = QePopup::Create<SettingPopup>(PrefabPool::Instance()->POPUP_SETTING, f.canvas);
        ASSERT_NE(settings, nullptr);
        f.Frames(1);
        EXPECT_EQ(settings->imgAvatar->sprite, "Avatar/" + std::to_string(sent)) << "the settings popup shows it";
        auto* popup = QePopup::Create<AvatarPopup>(PrefabPool::Instance()->POPUP_AVATAR, f.canvas);
        ASSERT_NE(popup, nullptr);
        f.Frames(1);
        ASSERT_EQ(popup->toggles.size(), 30u);
        for (std::size_t i = 0; i < popup->toggles.size(); ++i) {
            // Exactly one toggle may be on, the one at index sent - 1.
            EXPECT_EQ(popup->toggles[i]->isOn(), static_cast<int>(i) + 1 == sent) << "toggle " << i + 1;
        }
        EXPECT_EQ(f.StoredInt(PrefKeys::Avatar, 0), sent) << "opening the popups changes nothing";
    }
}

TEST(AvatarPopup, TheLobbyShowsANeutralPictureForAStoredAvatarOutOfRange) {
    // 0 and 31 lie just outside the valid range 1..30, and the others are further out. No frame is
    // run, so the picture has to be set by the showing itself.
    for (int stored : {0, 31, -2, 2147483647}) {
        SCOPED_TRACE(stored);
        LobbyFixture f;
        f.prefs->SetInt("avatar", stored);
        Tournament* lobby = f.ShowLobby();
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->imgMyAvatar.Get()->GetComponent<engine::Image>()->sprite, tournament_text::kNeutralAvatar);
    }
}

TEST(TRewardPopup, HintsAreGrantedExactlyOnceAndOnlyWhenTheClaimIsAccepted) {
    struct Case {
        const char* what;
        platform::HttpResult answer;
        int hintsAdded;
    };
    const std::vector<Case> cases = {
        {"accepted", {200, Accepted(), ""}, 3},
        {"refused", {200, kRefused, ""}, 0},
        {"no answer", {0, "", "connection refused"}, 0},
        {"garbage", {200, "\x01\x02", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyFixture f;
        GameData* data = GameData::Instance();
        // A reward is open while rewardId is not 0. An accepted claim sets it to 0; any other
        // answer keeps 77, so the claim can be made again.
        data->tournamentData->rewardId = 77;
        data->tournamentData->rewardRank = 2;
        const int before = data->HintCount();
        f.http.Script(LobbyFixture::Url(endpoint::kAcceptTournamentReward), c.answer);
        auto* popup = QePopup::Create<TRewardPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_WIN, f.canvas);
        ASSERT_NE(popup, nullptr);
        // An empty value means that onClose never ran, which differs from closing with the claim
        // not accepted.
        std::optional<bool> acceptedAtClose;
        popup->onClose = [&] { acceptedAtClose = popup->accepted(); };
        f.Frames(1);
        EXPECT_EQ(popup->imgMedal.Get()->GetComponent<engine::Image>()->sprite, SpritePool::Instance()->leaderMedal2);
        QePopup::BackButtonPressed();
        EXPECT_EQ(QePopup::GetPopupCount(), 1) << "the back key does not dismiss the reward";
        popup->OnClickYes();
        // The second click comes before any frame, while the first claim is still out, and must
        // not send a second one.
        popup->OnClickYes();
        f.Frames(2);
        EXPECT_EQ(f.Sent(endpoint::kAcceptTournamentReward).size(), 1u);
        EXPECT_EQ(f.Sent(endpoint::kAcceptTournamentReward).at(0),
                  (nlohmann::json{{"tournamentId", 7}, {"userId", 42}, {"rewardId", 77}}));
        EXPECT_EQ(data->HintCount(), before + c.hintsAdded);
        EXPECT_EQ(QePopup::GetPopupCount(), 0);
        EXPECT_EQ(data->tournamentData->rewardId, c.hintsAdded > 0 ? 0 : 77);
        EXPECT_EQ(acceptedAtClose, std::optional<bool>(c.hintsAdded > 0));
        // Memory and file have to agree, or a restart would lose the hints or bring back an older
        // count.
        EXPECT_EQ(f.StoredInt(PrefKeys::Hint, PrefKeys::HintDefault), before + c.hintsAdded) << "what a restart reads";

        // A second popup: a claimed reward is not sent again; a refused one may be.
        auto* again = QePopup::Create<TRewardPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_WIN, f.canvas);
        ASSERT_NE(again, nullptr);
        f.Frames(1);
        // After an accepted claim rewardId is 0 and the total stays at one post. Otherwise 77 is
        // still open and is sent a second time.
        again->OnClickYes();
        f.Frames(2);
        EXPECT_EQ(f.Sent(endpoint::kAcceptTournamentReward).size(), c.hintsAdded > 0 ? 1u : 2u);
        EXPECT_EQ(data->HintCount(), before + c.hintsAdded) << "three hints at most, once";
        EXPECT_EQ(QePopup::GetPopupCount(), 0);
        EXPECT_FALSE(Indicator::Instance()->IsActive());
    }
}

TEST(TResultPopup, NewBestMarkerAndTheShareGiftAfterMoreThanFiveSecondsAway) {
    struct Case {
        std::int32_t best;
        bool newBest;
    };
    // The score is a time, so lower is better: 6543 beats a held best of 7000, an equal 6543
    // counts as a new best too, and a held 6000 stays ahead.
    for (const Case& c : {Case{6543, true}, Case{6000, false}, Case{7000, true}}) {
        SCOPED_TRACE(c.best);
        LobbyFixture f;
        GameData::Instance()->userData->score = c.best;
        auto* popup = QePopup::Create<TResultPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_CLEAR, f.canvas);
        ASSERT_NE(popup, nullptr);
        popup->SetScore(6543);
        EXPECT_EQ(popup->objNewBest.Get()->activeSelf(), c.newBest);
        EXPECT_EQ(popup->txtScore.Get()->GetComponent<engine::Label>()->text, "01:05.<size=28>43</size>");
        // SetScore receives the time alone; the 3 is the rank in the fixture's profile.
        EXPECT_EQ(popup->txtRank.Get()->GetComponent<engine::Label>()->text, "TOP <size=60>3</size>");
    }

    LobbyFixture f;
    auto* popup = QePopup::Create<TResultPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_CLEAR, f.canvas);
    ASSERT_NE(popup, nullptr);
    int collected = 0;
    popup->onCollectHint = [&] { ++collected; };
    f.Frames(1);
    const int before = GameData::Instance()->HintCount();
    // Imitates leaving for another app: the share click comes first, then the clock moves while
    // the game is paused. The clock is virtual, so no real time passes, and 5001 becomes 5.001
    // seconds.
    auto away = [&](std::int64_t millis) {
        popup->OnClickShare();
        f.game.world.SetApplicationPaused(true);
        f.game.world.virtualWallClock().AdvanceSeconds(static_cast<double>(millis) / 1000.0);
        f.game.world.SetApplicationPaused(false);
    };
    away(5000);
    EXPECT_EQ(GameData::Instance()->HintCount(), before) << "exactly five seconds gives nothing";
    // Coming back clears the flag even when nothing was earned, so each attempt needs its own
    // click, which the helper makes.
    EXPECT_FALSE(popup->isShareClicked);
    away(5001);
    EXPECT_EQ(GameData::Instance()->HintCount(), before + 1);
    EXPECT_EQ(collected, 1);
    // The share is recorded under the tournament id, so the gift is limited to once per
    // tournament; the popup created below reads this entry.
    EXPECT_EQ(f.prefs->GetInt("tournament_7_shared", 0), 1);
    EXPECT_EQ(QePopup::GetPopupCount(), 0);

    auto* again = QePopup::Create<TResultPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_CLEAR, f.canvas);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->objGift.Get()->activeSelf()) << "the gift marker hides once shared in this tournament";
}

}  // namespace
