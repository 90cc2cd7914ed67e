/*
 * Binds the claim button, picks the medal for the held reward rank, and stores the server's answer
 * before closing, so the opener can read accepted() once the popup is closed.
 */
#include "tournament/TRewardPopup.h"

#include "player/GameData.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentViews.h"

void TRewardPopup::Start() {
    QePopup::Start();
    tournament_views::OnClick(btnYes, [this] { OnClickYes(); });
    const auto& data = GameData::Instance()->tournamentData;
    const std::string medal = tournament_views::MedalSprite(data.has_value() ? data->rewardRank : 0);
    if (!medal.empty()) tournament_views::SetSprite(imgMedal, medal);
}

void TRewardPopup::OnClickYes() {
    // claiming_ is not lowered again, so further presses do nothing even after a refused claim.
    if (claiming_ || isClosed) return;
    claiming_ = true;
    // The answer may come after the node is gone, so the handle is tested before any member is
    // touched.
    const engine::NodeHandle self(node());
    TournamentClient::Instance()->AcceptTournamentReward([this, self](bool accepted) {
        if (!self.Alive() || destroyed()) return;
        accepted_ = accepted;
        Close();
    });
}

void TRewardPopup::Apply(TRewardPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("imgMedal", popup.imgMedal);
    reader.Get("btnYes", popup.btnYes);
}
