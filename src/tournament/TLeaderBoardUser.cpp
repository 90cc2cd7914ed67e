#include "tournament/TLeaderBoardUser.h"

#include "engine/Format.h"
#include "tournament/TournamentText.h"
#include "tournament/TournamentViews.h"

void TLeaderBoardUser::SetData(const TournamentUser& user) {
    using namespace tournament_views;
    SetLabel(txtRank, engine::Format("{0}", user.rank));
    SetLabel(txtName, tournament_text::NameText(user.name));
    SetLabel(txtScore, tournament_text::ScoreText(user.score, 24));
    SetSprite(imgFlag, tournament_text::AvatarSprite(user.avatar));
    const std::string medal = MedalSprite(user.rank);
    const bool medalled = user.rank >= 1 && user.rank <= 3;
    SetActive(objMedal, medalled);
    if (medalled && !medal.empty()) SetSprite(imgMedal, medal);
}

void TLeaderBoardUser::Apply(TLeaderBoardUser& row, const engine::PropertyReader& reader) {
    reader.Get("objMedal", row.objMedal);
    reader.Get("imgMedal", row.imgMedal);
    reader.Get("txtRank", row.txtRank);
    reader.Get("imgFlag", row.imgFlag);
    reader.Get("txtName", row.txtName);
    reader.Get("txtScore", row.txtScore);
}
