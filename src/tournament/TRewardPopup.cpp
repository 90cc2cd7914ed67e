#include "tournament/TRewardPopup.h"

#include "player/GameData.h"
#include "shell/Indicator.h"
#include "tournament/TournamentLink.h"
#include "tournament/TournamentRequests.h"
#include "tournament/TournamentViews.h"

void TRewardPopup::Start() {
    QePopup::Start();
    tournament_views::OnClick(btnYes, [this] { OnClickYes(); });
    const auto& data = GameData::Instance()->tournamentData;
    const std::string medal = tournament_views::MedalSprite(data.has_value() ? data->rewardRank : 0);
    if (!medal.empty()) tournament_views::SetSprite(imgMedal, medal);
}

void TRewardPopup::OnClickYes() {
    if (claiming_ || isClosed) return;
    claiming_ = true;
    GameData* game = GameData::Instance();
    if (!game->tournamentData.has_value() || !game->userData.has_value()) {
        Close();
        return;
    }
    const TournamentData claimed = *game->tournamentData;
    Indicator::Instance()->Show(true);
    const engine::NodeHandle self(node());
    TournamentLink::Send(
        tournament::endpoint::kAcceptTournamentReward,
        tournament::MakeAcceptRewardRequest(claimed.tournamentId, game->userData->userId, claimed.rewardId),
        [this, self, claimed](const tournament::TournamentAnswer& answer) {
            Indicator::Instance()->Hide();
            GameData* data = GameData::Instance();
            if (answer.Accepted()) {
                data->SetHintCount(data->HintCount() + kRewardHints);
                // The held record no longer offers this reward, so nothing offers it twice.
                if (data->tournamentData.has_value() && data->tournamentData->rewardId == claimed.rewardId) {
                    data->tournamentData->rewardId = 0;
                }
            }
            if (!self.Alive()) return;
            rewardGranted = answer.Accepted();
            Close();
        });
}

void TRewardPopup::Apply(TRewardPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("imgMedal", popup.imgMedal);
    reader.Get("btnYes", popup.btnYes);
}
