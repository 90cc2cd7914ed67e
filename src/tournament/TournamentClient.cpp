/*
 * Sends the tournament requests to the score server and writes accepted answers into GameData. A
 * request method checks the network and the records it needs, raises its flag or indicator hold,
 * and passes its fields to Send, which parses the answer and calls the handler even when none
 * came. The handler releases what was raised, applies the data and then tells the caller. Joining
 * comes first in practice, since the other requests need the profile that a join brings. Handlers
 * that need the client look it up again through Live, because the world may have ended while the
 * request was out.
 */
#include "tournament/TournamentClient.h"

#include <algorithm>
#include <utility>

#include "board/StageLoader.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/GamesService.h"
#include "platform/NativeBridge.h"
#include "platform/PreferenceStore.h"
#include "platform/http/ReachabilityProbe.h"
#include "player/AvatarChoice.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "services/GameCenterManager.h"
#include "services/PlatformServices.h"
#include "services/QeNative.h"
#include "shell/Indicator.h"
#include "tournament/QeWWW.h"
#include "tournament/TournamentApply.h"
#include "tournament/TournamentClock.h"
#include "tournament/TournamentRequests.h"

engine::Event<> TournamentClient::OnRewardDue;
engine::Event<> TournamentClient::OnRankChanged;
engine::Event<> TournamentClient::OnJoined;
engine::Event<> TournamentClient::OnNetworkProblem;

namespace {

// A function-local static is built on first use, so the settings are ready even when asked for
// during static initialization.
TournamentClient::Settings& SettingsSlot() {
    static TournamentClient::Settings settings;
    return settings;
}

// The live client, or null once the world that held it is gone.
TournamentClient* Live() { return TournamentClient::Exists() ? TournamentClient::Instance() : nullptr; }

GameData& Data() { return *GameData::Instance(); }

// The busy indicator held for one request; its handler releases exactly this hold, so
// overlapping requests never uncover the screen for one another.
Indicator::HoldId HoldIndicator(bool black) {
    // Without an indicator the id is 0, which the handler passes to ReleaseIfAlive like any other.
    Indicator* indicator = Indicator::Instance();
    return indicator != nullptr ? indicator->Hold(black) : 0;
}

template <class F>
void RunAll(std::vector<F>& waiters, bool value) {
    // The list is emptied before any completion runs, so a completion that sends a new request
    // adds to a fresh list and not to the one being walked. Empty completions are stored like
    // others and skipped here.
    auto taken = std::move(waiters);
    waiters.clear();
    for (auto& waiter : taken) {
        if (waiter) waiter(value);
    }
}

// Completions of requests that were not sent still run later, as answers do.
void Later(std::function<void()> call) { engine::World::Current()->mainThread().Post(std::move(call)); }

}  // namespace

// The settings outlive a world, so a reset hook drops the probe pointer with it; the static flag
// keeps repeated calls from adding the hook again. Trailing slashes are cut from the server
// address, so EndpointUrl gets a base in one form.
void TournamentClient::Configure(Settings settings) {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        engine::World::AddResetHook([] { SettingsSlot().probe = nullptr; });
    }
    while (settings.serverUrl.ends_with('/')) settings.serverUrl.pop_back();
    SettingsSlot() = std::move(settings);
}

const TournamentClient::Settings& TournamentClient::Configured() { return SettingsSlot(); }

// The platform's view and the probe must both agree. A missing bridge or a missing probe does not
// block: with neither, the network counts as reachable.
bool TournamentClient::IsNetworkReachable() const {
    platform::NativeBridge* native = PlatformServices::Installed().native;
    if (native != nullptr && !native->IsNetworkReachable()) return false;
    platform::ReachabilityProbe* probe = SettingsSlot().probe;
    return probe == nullptr || probe->IsReachable();
}

int TournamentClient::SentCount(std::string_view path) const {
    for (const auto& [name, count] : sent_) {
        if (name == path) return count;
    }
    return 0;
}

// Counts the request by path, posts it and hands the parsed answer to the handler. A missing body
// becomes an answer that is not accepted, so the handler has one failure case to treat and still
// gets to lower its flags and release its hold.
void TournamentClient::Send(std::string_view path, const nlohmann::ordered_json& fields,
                            std::function<void(const tournament::TournamentAnswer&)> handler) {
    auto it = std::find_if(sent_.begin(), sent_.end(), [&](const auto& entry) { return entry.first == path; });
    if (it == sent_.end()) sent_.emplace_back(std::string(path), 1);
    else ++it->second;
    const std::string url = tournament::EndpointUrl(SettingsSlot().serverUrl, path);
    // The path is copied into the callback because the view may point to text that is gone when
    // the answer comes.
    QeWWW::Instance()->SendPost(url, fields, [path = std::string(path), handler = std::move(handler)](
                                                 std::optional<std::string> body) {
        const auto answer = tournament::TournamentAnswer::ParseBody(body);
        if (!body) {
            engine::LogWarning("tournament: {}: no answer from the score server", path);
            // A failed request is the moment to check the network again.
            if (platform::ReachabilityProbe* probe = SettingsSlot().probe) probe->Refresh();
        } else if (!answer.Accepted()) {
            engine::LogWarning("tournament: {}: the answer was not accepted ({} bytes)", path, body->size());
        }
        handler(answer);
    });
}

// Updates the held profile, or does nothing without one. A rank member that is present and not
// null raises OnRankChanged even if the number is the same, such as 12 again; a best_score alone
// changes the score silently.
void TournamentClient::ApplyBestAndRank(const tournament::TournamentAnswer& answer) {
    GameData& data = Data();
    if (!data.userData) return;
    const std::int32_t oldRank = data.userData->rank;
    tournament::ApplyBestScoreAndRank(answer, *data.userData);
    if (answer.Has("rank") || data.userData->rank != oldRank) OnRankChanged.Invoke();
}

// Joins the tournament server once for all callers that ask while a join is out. The completion
// gets true when a tournament record is held after the answer, and also runs, with false, when
// nothing could be sent.
void TournamentClient::JoinTournamentServer(std::function<void(bool)> completion) {
    if (!IsNetworkReachable()) {
        Later([completion = std::move(completion)] {
            if (completion) completion(false);
        });
        return;
    }
    // Queued before the isJoining test, so a second caller shares the answer of the request
    // already out instead of sending another.
    joinWaiters_.push_back(std::move(completion));
    if (isJoining) return;
    isJoining = true;

    tournament::JoinRequestFields fields;
    if (GameCenterManager* games = GameCenterManager::Instance(); games != nullptr && games->IsSignedIn()) {
        // Both the sign-in state and the installed service are needed; otherwise signedIn stays
        // unset and the request is made without it.
        if (platform::GamesService* service = PlatformServices::Installed().gamesService) {
            fields.signedIn = tournament::SignedInPlayer{service->UserId(), service->UserName()};
        }
    }
    platform::PreferenceStore* prefs = world().prefs;
    if (prefs != nullptr) {
        // Without a preference store the level keeps the default of the request fields.
        fields.level = prefs->GetInt(PrefKeys::LastStage, PrefKeys::LastStageDefault);
    }
    // The same rule as the settings and avatar popups: the avatar sent is always one of the
    // pictures, and the one they show.
    fields.avatar = AvatarChoice::Ensure(prefs, world().random);
    QeNative* native = QeNative::Instance();
    fields.country = native->UserLocaleCountryCode();
    fields.osVersion = native->OSVersion();
    fields.language = native->SystemLanguageName();
    const Device& device = SettingsSlot().device;
    fields.deviceId = device.deviceId;
    fields.deviceModel = device.deviceModel;
    fields.platform = device.platform;
    fields.deviceOs = device.deviceOs;
    fields.bundleId = device.bundleId;
    fields.appVersion = device.appVersion;

    Send(tournament::endpoint::kJoinTournament, tournament::MakeJoinRequest(fields),
         [](const tournament::TournamentAnswer& answer) {
             TournamentClient* self = Live();
             if (self == nullptr) return;
             GameData& data = Data();
             tournament::JoinHooks hooks;
             hooks.afterTournamentData = [] {
                 const auto& record = GameData::Instance()->tournamentData;
                 // A rewardId of 0 means no reward is waiting, the value a successful claim leaves
                 // behind.
                 if (record && record->rewardId > 0) OnRewardDue.Invoke();
             };
             hooks.afterUserData = [] { OnRankChanged.Invoke(); };
             hooks.onSuccess = [] {
                 if (TournamentClock* clock = TournamentClock::Instance()) clock->RestartTicker();
                 OnJoined.Invoke();
             };
             // The hooks fire inside this call, so OnRewardDue, OnRankChanged and OnJoined come in
             // that order and before the completions, while isJoining is still true.
             const bool joined = tournament::ApplyJoinAnswer(
                 answer, {data.tournamentData, data.userData, data.tournamentRefreshTime}, hooks);
             // Lowered before the completions run, so that one of them may start a new join.
             self->isJoining = false;
             RunAll(self->joinWaiters_, joined);
             // The retry comes last because it compares the kept report with the tournament this
             // join has just stored.
             if (joined) self->RetryPendingReport();
         });
}

// Asks for the current tournament record, best score and rank. The waiter list doubles as the mark
// of a request in flight: the first entry sends, later ones only wait. A caller refused here is
// told false without touching those already waiting.
void TournamentClient::GetTournamentNewData(std::function<void(bool)> completion) {
    if (!IsNetworkReachable() || !Data().userData) {
        // Nothing outstanding of our own: the flag goes down with this refusal.
        if (dataWaiters_.empty()) isTournamentDataLoading = false;
        Later([completion = std::move(completion)] {
            if (completion) completion(false);
        });
        return;
    }
    dataWaiters_.push_back(std::move(completion));
    if (dataWaiters_.size() > 1) return;  // shares the answer of the request in flight
    isTournamentDataLoading = true;
    const GameData& data = Data();
    // The id is 0 when no tournament is held; only the profile is required for this request.
    const std::int32_t tournamentId = data.tournamentData ? data.tournamentData->tournamentId : 0;
    Send(tournament::endpoint::kGetTournamentNewData,
         tournament::MakeUserTournamentRequest(data.userData->userId, tournamentId),
         [](const tournament::TournamentAnswer& answer) {
             TournamentClient* self = Live();
             if (self == nullptr) return;
             if (!answer.Accepted()) {
                 self->isTournamentDataLoading = false;
                 RunAll(self->dataWaiters_, false);
                 return;
             }
             bool carried = false;
             if (auto record = answer.ReadTournamentData("tournament_data")) {
                 Data().tournamentData = std::move(*record);
                 carried = true;
             }
             // The waiters are taken out even when no record came. Left in the list, they would
             // make the size test above hold back all later requests.
             auto waiters = std::move(self->dataWaiters_);
             self->dataWaiters_.clear();
             if (carried) RunAll(waiters, true);
             self->ApplyBestAndRank(answer);
             self->isTournamentDataLoading = false;
             // An accepted answer without a record reports nothing to the completions.
         });
}

// A call made while one is out is dropped, not queued, and there is no completion: callers learn
// of a result through OnRankChanged. The flag goes down on a refused answer too, or no later
// refresh would be sent.
void TournamentClient::RefreshTournamentRank() {
    if (isRankLoading || !IsNetworkReachable() || !Data().userData) return;
    isRankLoading = true;
    const GameData& data = Data();
    const std::int32_t tournamentId = data.tournamentData ? data.tournamentData->tournamentId : 0;
    Send(tournament::endpoint::kRefreshTournamentRank,
         tournament::MakeUserTournamentRequest(data.userData->userId, tournamentId),
         [](const tournament::TournamentAnswer& answer) {
             TournamentClient* self = Live();
             if (self == nullptr) return;
             if (answer.Accepted()) self->ApplyBestAndRank(answer);
             self->isRankLoading = false;
         });
}

// Sends the score of a finished run for the held tournament and profile. A report that cannot
// start ends as NotSent and is not kept for a retry; only one that was sent and not accepted can
// be.
void TournamentClient::ReportTournamentResult(std::int32_t score, std::function<void(FinishOutcome)> completion) {
    const GameData& data = Data();
    if (isReporting || !IsNetworkReachable() || !data.userData || !data.tournamentData) {
        Later([completion = std::move(completion)] {
            if (completion) completion(FinishOutcome::NotSent);
        });
        return;
    }
    SendFinish({data.tournamentData->tournamentId, data.userData->userId, score}, std::move(completion));
}

// Takes the report by value and captures it again for the handler, because the caller may pass
// pendingReport_ itself, which the handler resets or fills.
void TournamentClient::SendFinish(PendingReport report, std::function<void(FinishOutcome)> completion) {
    isReporting = true;
    const Indicator::HoldId hold = HoldIndicator(true);
    Send(tournament::endpoint::kFinishTournament,
         tournament::MakeFinishRequest(report.tournamentId, report.userId, report.score),
         [hold, report, completion = std::move(completion)](const tournament::TournamentAnswer& answer) {
             Indicator::ReleaseIfAlive(hold);
             TournamentClient* self = Live();
             if (self == nullptr) return;
             // Lowered before the completion, so the completion may send another report.
             self->isReporting = false;
             FinishOutcome outcome = FinishOutcome::Failed;
             if (answer.Accepted()) {
                 self->ApplyBestAndRank(answer);
                 outcome = FinishOutcome::Recorded;
                 self->pendingReport_.reset();
             } else if (!self->pendingReport_) {
                 self->pendingReport_ = report;  // kept for one retry
             } else {
                 self->pendingReport_.reset();  // that was the retry
             }
             if (completion) completion(outcome);
         });
}

// Returns true only when a report was sent. With a report already out or no network the kept one
// stays for a later call; one from another tournament is dropped, so a score kept for tournament 7
// is discarded once 8 is held.
bool TournamentClient::RetryPendingReport() {
    if (!pendingReport_ || isReporting || !IsNetworkReachable()) return false;
    // The same tournament only: a score never counts for another one.
    const GameData& data = Data();
    if (!data.tournamentData || data.tournamentData->tournamentId != pendingReport_->tournamentId) {
        pendingReport_.reset();
        return false;
    }
    // pendingReport_ stays set while the retry is out, so a failed retry finds it set in the
    // handler and is dropped instead of stored again.
    SendFinish(*pendingReport_, {});
    return true;
}

// Asks for the rows from rangeFrom on. False means nothing was sent and the callback will not run,
// unlike the other requests, which post a refusal; a caller that raised a loading flag must lower
// it itself.
bool TournamentClient::GetLeaderboard(std::int32_t rangeFrom,
                                      std::function<void(std::optional<LeaderboardPage>)> callback) {
    const GameData& data = Data();
    if (!IsNetworkReachable() || !data.userData) return false;
    const Indicator::HoldId hold = HoldIndicator(false);
    const std::int32_t tournamentId = data.tournamentData ? data.tournamentData->tournamentId : 0;
    Send(tournament::endpoint::kGetLeaderboard,
         tournament::MakeLeaderboardRequest(tournamentId, data.userData->userId, rangeFrom),
         [hold, callback = std::move(callback)](const tournament::TournamentAnswer& answer) {
             Indicator::ReleaseIfAlive(hold);
             if (!callback) return;
             // An answer that is not accepted gives no page at all, while an accepted one gives a
             // page even if members are missing.
             if (!answer.Accepted()) {
                 callback(std::nullopt);
                 return;
             }
             LeaderboardPage page;
             std::int32_t max = 0;
             // Read through a local, so a missing or unreadable maximum leaves the page's own
             // default. The rows likewise stay absent when there is no list, which differs from an
             // empty list.
             if (answer.ReadNumber("leaderboardMax", max)) page.leaderboardMax = max;
             page.rows = answer.ReadUserList("leaderboard");
             callback(std::move(page));
         });
    return true;
}

// Sends the chosen avatar. done means only that the attempt is over: it runs after an accepted
// answer, a refused one, or no request at all.
void TournamentClient::ChangeAvatar(std::function<void()> done) {
    const GameData& data = Data();
    if (!IsNetworkReachable() || !data.userData) {
        Later([done = std::move(done)] {
            if (done) done();
        });
        return;
    }
    // The avatar comes from the preferences and not from the caller, so the choice must be stored
    // before this call.
    const std::int32_t avatar = AvatarChoice::Ensure(world().prefs, world().random);
    const Indicator::HoldId hold = HoldIndicator(true);
    Send(tournament::endpoint::kChangeAvatar, tournament::MakeChangeAvatarRequest(data.userData->userId, avatar),
         [hold, done = std::move(done)](const tournament::TournamentAnswer&) {
             Indicator::ReleaseIfAlive(hold);
             if (done) done();
         });
}

// Asks the server for the new name and changes the held profile only after it agrees, so a refused
// name never shows. The name is captured by value because the caller's string may be gone by then.
void TournamentClient::SetNickName(const std::string& name, std::function<void(bool)> completion) {
    const GameData& data = Data();
    if (!IsNetworkReachable() || !data.userData) {
        Later([completion = std::move(completion)] {
            if (completion) completion(false);
        });
        return;
    }
    Send(tournament::endpoint::kSetNickName, tournament::MakeSetNickNameRequest(data.userData->userId, name),
         [name, completion = std::move(completion)](const tournament::TournamentAnswer& answer) {
             // The profile is tested again since it may have changed while the request was out;
             // without one the completion gets false even for an accepted answer.
             const bool accepted = answer.Accepted() && GameData::Instance()->userData.has_value();
             if (accepted) GameData::Instance()->userData->name = name;
             if (completion) completion(accepted);
         });
}

// Claims the held reward. isClaimingReward lets only one claim out at a time, and a rewardId of 0
// or below means there is nothing to claim; in both cases the completion gets false later and no
// hints are added.
void TournamentClient::AcceptTournamentReward(std::function<void(bool)> completion) {
    const GameData& data = Data();
    if (isClaimingReward || !IsNetworkReachable() || !data.userData || !data.tournamentData ||
        data.tournamentData->rewardId <= 0) {
        Later([completion = std::move(completion)] {
            if (completion) completion(false);
        });
        return;
    }
    isClaimingReward = true;
    const Indicator::HoldId hold = HoldIndicator(true);
    const std::int32_t tournamentId = data.tournamentData->tournamentId;
    // Kept for the handler, because a join or refresh may replace the record meanwhile. If reward
    // 7 was claimed and the record now offers 9, the hints are added and 9 stays claimable.
    const std::int32_t rewardId = data.tournamentData->rewardId;
    Send(tournament::endpoint::kAcceptTournamentReward,
         tournament::MakeAcceptRewardRequest(tournamentId, data.userData->userId, rewardId),
         [hold, rewardId, completion = std::move(completion)](const tournament::TournamentAnswer& answer) {
             Indicator::ReleaseIfAlive(hold);
             if (TournamentClient* self = Live()) self->isClaimingReward = false;
             const bool accepted = answer.Accepted();
             if (accepted) {
                 GameData& gameData = Data();
                 gameData.SetHintCount(gameData.HintCount() + kRewardHints);
                 // The held record no longer offers this reward, so nothing offers it twice.
                 if (gameData.tournamentData && gameData.tournamentData->rewardId == rewardId) {
                     gameData.tournamentData->rewardId = 0;
                 }
             }
             if (completion) completion(accepted);
         });
}

// Gives the levels of a run, all of them or none. The size is checked before any round is indexed,
// and rounds beyond kRounds are ignored.
std::optional<std::array<std::int32_t, TournamentClient::kRounds>> TournamentClient::TakeRunLevels() {
    const GameData& data = Data();
    std::array<std::int32_t, kRounds> levels{};
    bool ok = data.userData.has_value() && data.tournamentData.has_value() &&
              data.tournamentData->roundDatas.size() >= kRounds && world().resources != nullptr;
    // Testing ok first keeps the body from touching a missing record or resources and stops at the
    // first level without stage data. If the third level has none, the loop ends after i = 2 and
    // the whole run is refused.
    for (std::size_t i = 0; ok && i < kRounds; ++i) {
        levels[i] = data.tournamentData->roundDatas[i];
        ok = StageLoader::GetStageData(*world().resources, levels[i]).has_value();
    }
    if (!ok) {
        engine::LogWarning("tournament: no playable tournament is held (record, profile or its five levels missing)");
        // Raised for every refusal here, including missing stage data, so listeners cannot tell
        // the causes apart.
        OnNetworkProblem.Invoke();
        return std::nullopt;
    }
    return levels;
}
