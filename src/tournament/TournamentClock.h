#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Event.h"
#include "engine/Routine.h"
#include "shell/QeSingleton.h"

// The tournament's background clock while the game runs: the time-left ticker (one
// tick at once, then one a second, on the held record), the rank refresh every
// refresh period, fresh tournament data when the tournament ends, on every return from
// the background and when the lobby shows. Each kind of request is sent at most once
// at a time (the busy flags of TournamentClient). The screens bind the events; nothing
// here draws.
class TournamentClock : public QeSingleton<TournamentClock> {
public:
    static constexpr std::string_view kClassName = "TournamentClock";
    static constexpr std::string_view kTickerName = "_tournamentLeftTimer";
    // Shortest rank-refresh period used, whatever the server sends (0 and negative too).
    static constexpr std::int32_t kMinRefreshSeconds = 5;

    // Raised on every tick that leaves time: the text for the three time-left labels.
    static engine::Event<std::string> OnTimeLeftText;
    // Raised when the remaining time reaches 0 (the lobby closes to the door); the next
    // tournament is being asked for.
    static engine::Event<> OnTournamentEnded;

    // Stops a running ticker and starts a new one (an accepted join calls it).
    void RestartTicker();
    [[nodiscard]] bool TickerRunning() const { return IsRoutineRunning(kTickerName); }
    // One tick of the ticker (the routine runs it once a second).
    void Tick();
    // The lobby shows: fresh tournament data, then `loadFirstPage` when it carried a record.
    void OnLeaderboardEnabled(std::function<void()> loadFirstPage);
    // The last text of the time-left labels (empty before the first tick).
    [[nodiscard]] const std::string& TimeLeftText() const { return timeLeftText_; }

    // "{0:00}h {1:00}m {2:00}s" with the hours in full (90060 s is "25h 01m 00s").
    [[nodiscard]] static std::string FormatTimeLeft(std::int32_t seconds);
    // The rank-refresh period used for a period the server sent.
    [[nodiscard]] static std::int32_t EffectiveRefreshPeriod(std::int32_t serverPeriod);
    // "Your Global Rank\n<size=36>#{0}</size>".
    [[nodiscard]] static std::string RankBannerText(std::int32_t rank);
    // "#{0}", or empty while the player has no rank (0 or less).
    [[nodiscard]] static std::string ShortRankText(std::int32_t rank);

protected:
    // A return from the background asks for fresh tournament data and rechecks the network.
    void OnApplicationPause(bool paused) override;

private:
    engine::Routine LeftTimer();

    std::string timeLeftText_;
};
