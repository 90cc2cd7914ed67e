#include "tournament/Tournament.h"

#include <cmath>

#include "engine/Format.h"
#include "engine/Node.h"
#include "engine/RecyclingView.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "platform/Random.h"
#include "player/GameData.h"
#include "shell/Indicator.h"
#include "shell/LocalizedLabel.h"
#include "shell/PrefabPool.h"
#include "shell/QePopup.h"
#include "tournament/AvatarPopup.h"
#include "tournament/NamePopup.h"
#include "tournament/TTipPopup.h"
#include "tournament/TournamentLink.h"
#include "tournament/TournamentRequests.h"
#include "tournament/TournamentScroll.h"
#include "tournament/TournamentText.h"
#include "tournament/TournamentViews.h"

engine::Event<> Tournament::onEnabled;

namespace {

std::int32_t TournamentId() {
    const auto& data = GameData::Instance()->tournamentData;
    return data.has_value() ? data->tournamentId : 0;
}

std::int32_t ReadPref(std::string_view key, std::int32_t fallback) {
    engine::World* world = engine::World::Current();
    return world != nullptr && world->prefs != nullptr ? world->prefs->GetInt(key, fallback) : fallback;
}

}  // namespace

TournamentScroll* Tournament::list() const {
    engine::Node* n = scroll.Get();
    return n != nullptr ? n->GetComponent<TournamentScroll>() : nullptr;
}

void Tournament::Start() {
    started_ = true;
    if (TournamentScroll* rows = list(); rows != nullptr && rows->list() != nullptr) {
        rows->list()->onScroll.Add([this](engine::Vec2 position) { OnScroll(position); });
    }
    tournament_views::OnClick(btnAvatar, [this] { OnClickAvatar(); });
}

void Tournament::OnEnable() {
    NewLeaderboardId();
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
}

void Tournament::OnDisable() {
    NewLeaderboardId();
    if (TournamentScroll* rows = list()) rows->RemoveAll();
}

void Tournament::NewLeaderboardId() {
    engine::World* world = engine::World::Current();
    if (world != nullptr && world->random != nullptr) {
        leaderboardId = world->random->Range(0, kIdLimit - 1);
    } else {
        leaderboardId = (leaderboardId + 1) % kIdLimit;
    }
}

void Tournament::WriteOwnRow() {
    const auto& user = GameData::Instance()->userData;
    if (user.has_value()) {
        tournament_views::SetLabel(txtMyRank, engine::Format("{0}", user->rank));
        tournament_views::SetLabel(txtMyName, tournament_text::NameText(user->name));
        tournament_views::SetLabel(txtMyScore, tournament_text::ScoreText(user->score, 24));
    }
    WriteOwnAvatar();
}

void Tournament::WriteOwnAvatar() {
    tournament_views::SetSprite(imgMyAvatar, tournament_text::AvatarSprite(ReadPref("avatar", 0)));
}

void Tournament::OfferNickname() {
    const auto& user = GameData::Instance()->userData;
    if (!user.has_value() || !user->name.starts_with("G*")) return;
    auto* popup = QePopup::Create<NamePopup>(PrefabPool::Instance()->POPUP_NICKNAME, uiPopup.Get());
    if (popup == nullptr) return;
    const engine::NodeHandle self(node());
    popup->onChanged = [this, self] {
        const auto& held = GameData::Instance()->userData;
        if (self.Alive() && held.has_value()) tournament_views::SetLabel(txtMyName, tournament_text::NameText(held->name));
    };
}

void Tournament::ShowTournamentTip() {
    engine::World* world = engine::World::Current();
    if (world == nullptr || world->prefs == nullptr) return;
    const std::string key = engine::Format("tournament_tip_{0}", TournamentId());
    if (world->prefs->GetInt(key, 0) != 0) return;
    if (QePopup::Create<TTipPopup>(PrefabPool::Instance()->POPUP_TOURNAMENT_INFO, uiPopup.Get()) != nullptr) {
        world->prefs->SetInt(key, 1);
    }
}

void Tournament::OnClickAvatar() {
    auto* popup = QePopup::Create<AvatarPopup>(PrefabPool::Instance()->POPUP_AVATAR, node()->parent());
    if (popup == nullptr) return;
    const engine::NodeHandle self(node());
    popup->onClose = [this, self] {
        if (self.Alive()) WriteOwnAvatar();
    };
}

void Tournament::LoadRankFrom(std::int32_t rangeFrom) {
    const auto& user = GameData::Instance()->userData;
    if (!TournamentLink::IsNetworkReachable() || !user.has_value()) return;
    Indicator::Instance()->Show(false);
    isLoading = true;
    const std::int32_t requestId = leaderboardId;
    const engine::NodeHandle self(node());
    TournamentLink::Send(
        tournament::endpoint::kGetLeaderboard,
        tournament::MakeLeaderboardRequest(TournamentId(), user->userId, rangeFrom),
        [this, self, requestId](const tournament::TournamentAnswer& answer) {
            Indicator::Instance()->Hide();
            if (!self.Alive() || destroyed()) return;
            bool grew = false;
            if (requestId == leaderboardId && answer.Accepted()) {
                (void)answer.ReadNumber("leaderboardMax", leaderboardMax);
                TournamentScroll* rows = list();
                if (rows != nullptr && isActiveAndEnabled()) {
                    auto page = answer.ReadUserList("leaderboard");
                    if (page.has_value() && !page->empty()) {
                        rows->AddItemRange(*page);
                        grew = true;
                    }
                }
            }
            isLoading = false;
            // A page that leaves the list short of its end (nothing to scroll) brings
            // the next one, as reaching the bottom would; an empty page asks no more.
            if (grew) {
                TournamentScroll* rows = list();
                if (rows != nullptr && rows->list() != nullptr && rows->list()->maxOffset() <= 0.0F) {
                    OnScroll(rows->list()->normalizedPosition());
                }
            }
        });
}

void Tournament::OnScroll(engine::Vec2 position) {
    TournamentScroll* rows = list();
    if (isLoading || rows == nullptr || rows->Count() == 0) return;
    if (std::isnan(position.y) || position.y > 0.0F) return;
    if (rows->Count() < leaderboardMax) LoadRankFrom(rows->Count());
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
