/*
 * Shows a finished run beside the player's stored rank and best, and rewards sharing with a hint.
 * The share click records a time; the next resume compares the clock with it and either grants the
 * gift and closes, or cancels the attempt. A preference kept per tournament remembers the grant,
 * and Awake hides the gift when it is set.
 */
#include "tournament/TResultPopup.h"

#include "engine/Format.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "platform/WallClock.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "services/QeNative.h"
#include "shell/Localization.h"
#include "tournament/TournamentText.h"
#include "tournament/TournamentViews.h"

namespace {

// Tournament 12 gives "tournament_12_shared"; without tournament data the number is 0.
std::string SharedKey() {
    const auto& data = GameData::Instance()->tournamentData;
    return engine::Format("tournament_{0}_shared", data.has_value() ? data->tournamentId : 0);
}

}  // namespace

void TResultPopup::Awake() {
    QePopup::Awake();
    tournament_views::SetActive(objNewBest, false);
    platform::PreferenceStore* prefs = world().prefs;
    if (prefs != nullptr && prefs->GetInt(SharedKey(), 0) > 0) tournament_views::SetActive(objGift, false);
}

void TResultPopup::Start() {
    QePopup::Start();
    tournament_views::OnClick(btnShare, [this] { OnClickShare(); });
    tournament_views::OnClick(btnClose, [this] { Close(); });
}

void TResultPopup::SetScore(std::int32_t lastScore) {
    const auto& user = GameData::Instance()->userData;
    const std::int32_t rank = user.has_value() ? user->rank : 0;
    const std::int32_t best = user.has_value() ? user->score : 0;
    constexpr std::string_view kTopTerm = "Tournament Top";
    std::string top = Localization::Term(kTopTerm);
    if (top == kTopTerm) top = "TOP <size=60>{0}</size>";  // no language table loaded
    tournament_views::SetLabel(txtRank, engine::Format(top, tournament_text::RankText(rank)));
    tournament_views::SetLabel(txtScore, tournament_text::ScoreText(lastScore, 28));
    tournament_views::SetLabel(txtBestScore, tournament_text::ScoreText(best, 20));
    // Lower is better and a tie counts: with a best of 95, runs of 90 and 95 show the marker and
    // 96 hides it. Without user data best is 0, so a positive run hides it.
    tournament_views::SetActive(objNewBest, best >= lastScore);
}

std::int64_t TResultPopup::NowMillis() const {
    const platform::WallClock* clock = world().wallClock;
    // Without a clock both readings are 0, the difference never exceeds the limit and no gift is
    // given.
    return clock != nullptr ? clock->NowUnixMillis() : 0;
}

void TResultPopup::OnClickShare() {
    // Flag and time are set before the share call, because the resume that follows it reads them.
    isShareClicked = true;
    shareClickTime = NowMillis();
    AdsManager::Instance()->isPauseAdsProtected = true;
    QeNative::Instance()->ShareTextNative(QeNative::ShareMessage());
}

void TResultPopup::OnApplicationPause(bool paused) {
    if (paused || isClosed) return;
    // Time counts from the click, not from the pause, and the limit itself is not enough: a click
    // at 10000 and a return at 15000 gives nothing, at 15001 the hint.
    if (isShareClicked && NowMillis() - shareClickTime > kShareAwayMillis) {
        if (platform::PreferenceStore* prefs = world().prefs) prefs->SetInt(SharedKey(), 1);
        tournament_views::SetActive(objGift, false);
        GameData* data = GameData::Instance();
        data->SetHintCount(data->HintCount() + 1);
        if (onCollectHint) onCollectHint();
        Close();
        return;
    }
    // Returning too early ends the attempt; otherwise a later, unrelated absence would be measured
    // from the old click and earn the gift.
    isShareClicked = false;
}

void TResultPopup::Apply(TResultPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("objGift", popup.objGift);
    reader.Get("txtRank", popup.txtRank);
    reader.Get("txtScore", popup.txtScore);
    reader.Get("txtBestScore", popup.txtBestScore);
    reader.Get("objNewBest", popup.objNewBest);
    reader.Get("btnShare", popup.btnShare);
    reader.Get("btnClose", popup.btnClose);
}
