#include "tournament/LeaderboardPager.h"

#include <cmath>

#include "engine/World.h"
#include "platform/Random.h"
#include "tournament/TournamentClient.h"

LeaderboardPager::LeaderboardPager() : self_(std::make_shared<LeaderboardPager*>(this)) {}

LeaderboardPager::~LeaderboardPager() { *self_ = nullptr; }

namespace {

constexpr std::int32_t kIdLimit = 2147483647;  // identifiers are 0 up to but not including this

}  // namespace

void LeaderboardPager::NewLeaderboardId(platform::Random* random) {
    leaderboardId = random != nullptr ? random->Range(0, kIdLimit - 1) : (leaderboardId + 1) % kIdLimit;
}

void LeaderboardPager::OnShown(platform::Random* random) {
    shown_ = true;
    NewLeaderboardId(random);
}

void LeaderboardPager::OnHidden(platform::Random* random) {
    shown_ = false;
    NewLeaderboardId(random);
    rows.clear();
}

void LeaderboardPager::LoadRankFrom(std::int32_t rangeFrom) {
    const std::int32_t id = leaderboardId;
    // Numbered only once sent: a request that was never sent must not make the one
    // outstanding look stale (its answer would never clear isLoading).
    const std::int64_t request = lastRequest_ + 1;
    std::weak_ptr<LeaderboardPager*> slot = self_;
    const bool sent = TournamentClient::Instance()->GetLeaderboard(
        rangeFrom, [slot, id, request](std::optional<TournamentClient::LeaderboardPage> page) {
            auto held = slot.lock();
            if (!held || *held == nullptr) return;
            LeaderboardPager& pager = **held;
            bool added = false;
            if (page && id == pager.leaderboardId) {
                if (page->leaderboardMax) pager.leaderboardMax = *page->leaderboardMax;
                if (pager.shown_ && page->rows && !page->rows->empty()) {
                    pager.rows.insert(pager.rows.end(), page->rows->begin(), page->rows->end());
                    added = true;
                    if (pager.onRowsAdded) pager.onRowsAdded(*page->rows);
                }
            }
            // A failed or empty answer of this showing holds the next page back for a second.
            if (!added && id == pager.leaderboardId) pager.emptyAnswerAt_ = engine::World::Current()->realTime();
            // Only the latest request's answer ends the loading, so a stale one cannot
            // let a second page request start while the current one is out.
            if (request != pager.lastRequest_) return;
            pager.isLoading = false;
            if (added && pager.onPageAdded) pager.onPageAdded();
        });
    if (sent) {
        lastRequest_ = request;
        isLoading = true;
    }
}

void LeaderboardPager::OnScroll(float y) {
    if (isLoading || rows.empty()) return;
    if (std::isnan(y) || y > 0.0F) return;
    if (engine::World::Current()->realTime() - emptyAnswerAt_ < 1.0) return;
    if (static_cast<std::int64_t>(rows.size()) < leaderboardMax) LoadRankFrom(static_cast<std::int32_t>(rows.size()));
}
