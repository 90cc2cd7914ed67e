/*
 * Fills one leaderboard row from a user record and reads back the text it shows. SetData can run
 * again on the same row, so it sets the medal group's visibility each time and fits texts against
 * font sizes noted at the first fill.
 */
#include "tournament/TLeaderBoardUser.h"

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/RichText.h"
#include "tournament/TournamentText.h"
#include "tournament/TournamentViews.h"

namespace {

// A missing node or label gives an empty string, so shown() works on a partly wired row.
std::string PlainLabel(const engine::NodeHandle& handle) {
    const engine::Node* n = handle.Get();
    const auto* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    return label != nullptr ? engine::RichText::PlainText(label->text) : std::string();
}

}  // namespace

void TLeaderBoardUser::SetData(const TournamentUser& user) {
    using namespace tournament_views;
    // Noted only once, before any fitting: a size read after a long name was shrunk would become
    // the new upper limit, and later short names would stay small.
    if (!sizesNoted_) {
        sizesNoted_ = true;
        rankSize_ = FontSizeOf(txtRank);
        nameSize_ = FontSizeOf(txtName);
        scoreSize_ = FontSizeOf(txtScore);
    }
    SetFittedLabel(txtRank, tournament_text::RankText(user.rank), rankSize_);
    SetFittedLabel(txtName, tournament_text::NameText(user.name), nameSize_);
    SetFittedLabel(txtScore, tournament_text::ScoreText(user.score, 24), scoreSize_);
    SetSprite(imgFlag, tournament_text::AvatarSprite(user.avatar));
    const std::string medal = MedalSprite(user.rank);
    const bool medalled = user.rank >= 1 && user.rank <= 3;
    SetActive(objMedal, medalled);
    // With an empty sprite name the image keeps its previous sprite. Rank 0 or 4 hides the whole
    // group, so the image is not touched.
    if (medalled && !medal.empty()) SetSprite(imgMedal, medal);
}

TLeaderBoardUser::Shown TLeaderBoardUser::shown() const {
    return {PlainLabel(txtRank), PlainLabel(txtName), PlainLabel(txtScore)};
}

void TLeaderBoardUser::Apply(TLeaderBoardUser& row, const engine::PropertyReader& reader) {
    reader.Get("objMedal", row.objMedal);
    reader.Get("imgMedal", row.imgMedal);
    reader.Get("txtRank", row.txtRank);
    reader.Get("imgFlag", row.imgFlag);
    reader.Get("txtName", row.txtName);
    reader.Get("txtScore", row.txtScore);
}
