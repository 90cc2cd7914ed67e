/*
 * Counts the held tournament record down and turns each tick into a label text, a rank refresh or
 * the end of the tournament. LeftTimer drives Tick, which changes the record in GameData in place,
 * so a newly stored record is counted from its own value at the next tick. Requests go through
 * TournamentClient; while its loading flag is set, ticks at 0 do nothing.
 */
#include "tournament/TournamentClock.h"

#include <fmt/format.h>

#include <limits>

#include "platform/http/ReachabilityProbe.h"
#include "player/GameData.h"
#include "tournament/TournamentClient.h"

engine::Event<std::string> TournamentClock::OnTimeLeftText;
engine::Event<> TournamentClock::OnTournamentEnded;

std::string TournamentClock::FormatTimeLeft(std::int32_t seconds) {
    const std::int64_t s = seconds < 0 ? 0 : seconds;
    // Two digits are a minimum width and hours never wrap into days: 3725 gives "01h 02m 05s",
    // 360000 gives "100h 00m 00s".
    return fmt::format("{:02}h {:02}m {:02}s", s / 3600, (s / 60) % 60, s % 60);
}

std::int32_t TournamentClock::EffectiveRefreshPeriod(std::int32_t serverPeriod) {
    return serverPeriod < kMinRefreshSeconds ? kMinRefreshSeconds : serverPeriod;
}

std::string TournamentClock::RankBannerText(std::int32_t rank) {
    return fmt::format("Your Global Rank\n<size=36>#{}</size>", rank);
}

std::string TournamentClock::ShortRankText(std::int32_t rank) {
    return rank <= 0 ? std::string() : fmt::format("#{}", rank);
}

void TournamentClock::RestartTicker() {
    // The old ticker must stop first, or two would each take a second off the same record.
    StopRoutine(kTickerName);
    StartRoutine(std::string(kTickerName), LeftTimer());
}

engine::Routine TournamentClock::LeftTimer() {
    for (;;) {
        Tick();
        co_await engine::WaitRealSeconds{1.0};
    }
}

void TournamentClock::Tick() {
    GameData& data = *GameData::Instance();
    if (!data.tournamentData) return;
    std::int32_t& left = data.tournamentData->tournamentTimeLeft;
    // Counting on below 0 would overflow at the far end of the range: it stops at 0.
    if (left > 0) --left;
    TournamentClient* client = TournamentClient::Instance();
    if (left > 0) {
        timeLeftText_ = FormatTimeLeft(left);
        OnTimeLeftText.Invoke(timeLeftText_);
        // The raised minimum also keeps the divisor above 0. With a period of 60, the ticks
        // leaving 120 and 60 refresh the rank.
        if (left % EffectiveRefreshPeriod(data.tournamentRefreshTime) == 0) client->RefreshTournamentRank();
        return;
    }
    if (client->isTournamentDataLoading) return;
    OnTournamentEnded.Invoke();
    client->isTournamentDataLoading = true;
    client->GetTournamentNewData();
}

void TournamentClock::OnLeaderboardEnabled(std::function<void()> loadFirstPage) {
    TournamentClient::Instance()->GetTournamentNewData([loadFirstPage = std::move(loadFirstPage)](bool carried) {
        if (carried && loadFirstPage) loadFirstPage();
    });
}

void TournamentClock::OnApplicationPause(bool paused) {
    if (paused) return;
    if (platform::ReachabilityProbe* probe = TournamentClient::Configured().probe) probe->Refresh();
    TournamentClient::Instance()->GetTournamentNewData();
}
