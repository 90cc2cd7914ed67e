/*
 * Runs one showing of the leaderboard at a time. Awake links the pager to the list before anything
 * is shown: rows the pager receives go to the TournamentScroll, and each added page checks whether
 * another is needed. OnEnable starts the pager, fills the player's own row and opens the popups
 * that are due, then waits for the clock's refresh before the first page is asked for. OnDisable
 * stops the pager and empties the list. Callbacks that can outlive the screen carry a node handle
 * and test it first.
 */
#include "tournament/Tournament.h"

#include "engine/Format.h"
#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "player/GameData.h"
#include "shell/LocalizedLabel.h"
#include "shell/PrefabPool.h"
#include "shell/QePopup.h"
#include "tournament/AvatarPopup.h"
#include "tournament/NamePopup.h"
#include "tournament/TTipPopup.h"
#include "tournament/TournamentClock.h"
#include "tournament/TournamentScroll.h"
#include "tournament/TournamentText.h"
#include "tournament/TournamentViews.h"

engine::Event<> Tournament::onEnabled;

namespace {

// Gives 0 when no tournament is held, so the gift key is then "tournament_2min_0".
std::int32_t TournamentId() {
    const auto& data = GameData::Instance()->tournamentData;
    return data.has_value() ? data->tournamentId : 0;
}

std::int32_t ReadPref(std::string_view key, std::int32_t fallback) {
    engine::World* world = engine::World::Current();
    return world != nullptr && world->prefs != nullptr ? world->prefs->GetInt(key, fallback) : fallback;
}

}  // namespace

// Looked up on each call and null when the node is gone or has no TournamentScroll, so callers
// test the result.
TournamentScroll* Tournament::list() const {
    engine::Node* n = scroll.Get();
    return n != nullptr ? n->GetComponent<TournamentScroll>() : nullptr;
}

void Tournament::Awake() {
    // The sizes must be read before WriteOwnRow first fits a text, since a size read after that
    // could already be a reduced one.
    rankSize_ = tournament_views::FontSizeOf(txtMyRank);
    nameSize_ = tournament_views::FontSizeOf(txtMyName);
    scoreSize_ = tournament_views::FontSizeOf(txtMyScore);
    const engine::NodeHandle self(node());
    pager.onRowsAdded = [this, self](const std::vector<TournamentUser>& rows) {
        if (!self.Alive()) return;
        if (TournamentScroll* shown = list()) shown->AddItemRange(rows);
    };
    pager.onPageAdded = [this, self] {
        if (self.Alive()) AskNextPageWhileShort();
    };
}

void Tournament::Start() {
    if (TournamentScroll* rows = list(); rows != nullptr && rows->list() != nullptr) {
        rows->list()->onScroll.Add([this](engine::Vec2 position) { OnScroll(position); });
    }
    tournament_views::OnClick(btnAvatar, [this] { OnClickAvatar(); });
}

void Tournament::OnEnable() {
    // The pager must be started first: LoadFirstPageWhenFresh below captures pager.leaderboardId
    // as the mark of this showing.
    pager.OnShown(world().random);
    WriteOwnRow();
    const std::string giftKey = engine::Format("tournament_2min_{0}", TournamentId());
    if (engine::Node* n = locTournamentGiftTip.Get()) {
        if (auto* label = n->GetComponent<LocalizedLabel>()) {
            label->SetTerm(ReadPref(giftKey, 0) != 0 ? "Tournament Rank Gift" : "Tournament Will Gift 2 Min");
        }
    }
    OfferNickname();
    ShowTournamentTip();
    onEnabled.Invoke();
    LoadFirstPageWhenFresh();
}

void Tournament::OnDisable() {
    pager.OnHidden(world().random);
    // Rows left here would still be in the list when the next showing appends its first page.
    if (TournamentScroll* rows = list()) rows->RemoveAll();
}

void Tournament::LoadFirstPageWhenFresh() {
    // The first page belongs to this showing: a refresh answered after the screen was
    // hidden (or shown again) loads nothing for it.
    const std::int32_t showing = pager.leaderboardId;
    const engine::NodeHandle self(node());
    TournamentClock::Instance()->OnLeaderboardEnabled([this, self, showing] {
        // The handle is tested first because the other tests read members of this screen.
        if (!self.Alive() || destroyed() || !pager.shown() || pager.leaderboardId != showing) return;
        WriteOwnRow();  // the refresh brought the current rank and best time
        LoadRankFrom(0);
    });
}

void Tournament::WriteOwnRow() {
    using tournament_views::SetFittedLabel;
    const auto& user = GameData::Instance()->userData;
    // Without a profile the row is still written, with rank 0, an empty name and score -1, so
    // nothing of an earlier profile stays visible.
    SetFittedLabel(txtMyRank, tournament_text::RankText(user.has_value() ? user->rank : 0), rankSize_);
    SetFittedLabel(txtMyName, user.has_value() ? tournament_text::NameText(user->name) : std::string(), nameSize_);
    SetFittedLabel(txtMyScore, tournament_text::ScoreText(user.has_value() ? user->score : -1, 24), scoreSize_);
    WriteOwnAvatar();
}

void Tournament::WriteOwnAvatar() {
    tournament_views::SetSprite(imgMyAvatar, tournament_text::AvatarSprite(ReadPref("avatar", 0)));
}

void Tournament::OfferNickname() {
    const auto& user = GameData::Instance()->userData;
    // The prefix alone decides: "G*12" brings the popup, "Gus" does not.
    if (!user.has_value() || !user->name.starts_with("G*")) return;
    auto* popup = QePopup::Create<NamePopup>(PrefabPool::Instance()->POPUP_NICKNAME, uiPopup.Get());
    if (popup == nullptr) return;
    const engine::NodeHandle self(node());
    popup->onChanged = [this, self] {
        // The new name is read from the held profile, which may be gone by now; the label then
        // keeps its text.
        const auto& held = GameData::Instance()->userData;
        if (self.Alive() && held.has_value()) {
            tournament_views::SetFittedLabel(txtMyName, tournament_text::NameText(held->name), nameSize_);
        }
    };
}

void Tournament::ShowTournamentTip() {
    engine::World* world = engine::World::Current();
    // Without a tournament there is nothing to explain, and no key to spend.
    if (world == nullptr || world->prefs == nullptr || !GameData::Instance()->tournamentData) return;
    const std::string key = engine::Format("tournament_tip_{0}", TournamentId());
    if (world->prefs->GetInt(key, 0) != 0) return;
    // The key is set only once the popup exists, so a failed creation leaves the tip for the next
    // showing. With tournament 7 the key is "tournament_tip_7", and tournament 8 shows the tip
    // again.
    if (QePopup::Create<TTipPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_INFO, uiPopup.Get()) != nullptr) {
        world->prefs->SetInt(key, 1);
    }
}

void Tournament::OnClickAvatar() {
    auto* popup = QePopup::Create<AvatarPopup>(PrefabPool::Instance()->POPUP_AVATAR, node()->parent());
    if (popup == nullptr) return;
    const engine::NodeHandle self(node());
    // The choice is read back from the "avatar" preference when the popup closes, so nothing has
    // to be passed from the popup.
    popup->onClose = [this, self] {
        if (self.Alive()) WriteOwnAvatar();
    };
}

void Tournament::LoadRankFrom(std::int32_t rangeFrom) { pager.LoadRankFrom(rangeFrom); }

void Tournament::OnScroll(engine::Vec2 position) { pager.OnScroll(position.y); }

void Tournament::AskNextPageWhileShort() {
    // Rows that leave the list short of its end (nothing to scroll) bring the next
    // page, as reaching the bottom would; an empty page asks no more.
    TournamentScroll* rows = list();
    // A positive maxOffset means there is something to scroll, and OnScroll takes over from there.
    // Until then each added page leads here again through onPageAdded.
    if (rows == nullptr || rows->list() == nullptr || rows->list()->maxOffset() > 0.0F) return;
    pager.OnScroll(rows->list()->normalizedPosition().y);
}

void Tournament::Apply(Tournament& screen, const engine::PropertyReader& reader) {
    reader.Get("uiPopup", screen.uiPopup);
    reader.Get("txtMyRank", screen.txtMyRank);
    reader.Get("imgMyAvatar", screen.imgMyAvatar);
    reader.Get("txtMyName", screen.txtMyName);
    reader.Get("txtMyScore", screen.txtMyScore);
    reader.Get("scroll", screen.scroll);
    reader.Get("locTournamentGiftTip", screen.locTournamentGiftTip);
    reader.Get("btnAvatar", screen.btnAvatar);
}
