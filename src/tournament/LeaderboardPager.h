#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/TournamentRecords.h"

namespace platform {
class Random;
}

// The leaderboard list's data side, for the lobby screen to drive: page requests from
// `range_from`, the request identifier that drops answers of an earlier showing, and
// `isLoading`. Rows reach the screen through onRowsAdded (its AddItemRange). Draws nothing.
class LeaderboardPager {
public:
    std::int32_t leaderboardMax = 0;  // from the last accepted answer; never reset
    bool isLoading = false;
    std::int32_t leaderboardId = 0;
    std::vector<TournamentUser> rows;
    std::function<void(const std::vector<TournamentUser>&)> onRowsAdded;
    // Runs after the latest request's answer added rows, once isLoading is down (the
    // screen asks for the next page when the rows do not fill the list yet).
    std::function<void()> onPageAdded;

    LeaderboardPager();
    ~LeaderboardPager();
    LeaderboardPager(const LeaderboardPager&) = delete;
    LeaderboardPager& operator=(const LeaderboardPager&) = delete;

    // The screen shows: a new request identifier (drawn from `random`; without one, the
    // next number).
    void OnShown(platform::Random* random);
    // The screen hides: a new identifier (answers in flight are dropped) and no rows.
    void OnHidden(platform::Random* random);
    // Asks for one page from `rangeFrom` (nothing without network or profile).
    void LoadRankFrom(std::int32_t rangeFrom);
    // The list scrolled to normalised vertical position `y` (0 at the bottom): asks for
    // the next page when at the bottom, not loading, and rows are missing; after a
    // failed answer or one that added no row (a server promising more than it sends),
    // not again within a second.
    void OnScroll(float y);
    [[nodiscard]] bool shown() const { return shown_; }

private:
    void NewLeaderboardId(platform::Random* random);

    bool shown_ = false;
    std::int64_t lastRequest_ = 0;
    double emptyAnswerAt_ = -1.0e9;  // real time of the last failed or empty answer
    std::shared_ptr<LeaderboardPager*> self_;
};
