#pragma once

#include <cstdint>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/NodeHandle.h"

class TournamentScroll;

// The leaderboard screen of the tournament lobby: the player's own row, the ranked list
// loaded page by page from the score server, the gift tip. Each showing starts with an
// empty list; the first page comes through LoadRankFrom(0) once the tournament record
// is fresh, later pages when the list is scrolled to its bottom (or when a page does not
// fill the list). An answer that belongs to an earlier showing is dropped.
class Tournament : public engine::Component {
public:
    static constexpr std::string_view kClassName = "Tournament";
    static constexpr std::int32_t kIdLimit = 2147483647;

    // Raised each time the screen is shown.
    static engine::Event<> onEnabled;

    engine::NodeHandle uiPopup;
    engine::NodeHandle txtMyRank;
    engine::NodeHandle imgMyAvatar;
    engine::NodeHandle txtMyName;
    engine::NodeHandle txtMyScore;
    engine::NodeHandle scroll;  // carries the TournamentScroll
    engine::NodeHandle locTournamentGiftTip;
    engine::NodeHandle btnAvatar;  // the own avatar, as a button

    std::int32_t leaderboardMax = 0;
    bool isLoading = false;
    std::int32_t leaderboardId = 0;

    void LoadRankFrom(std::int32_t rangeFrom);
    void OnScroll(engine::Vec2 position);
    void OnClickAvatar();
    void ShowTournamentTip();

    [[nodiscard]] TournamentScroll* list() const;

    static void Apply(Tournament& screen, const engine::PropertyReader& reader);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void NewLeaderboardId();
    void WriteOwnRow();
    void WriteOwnAvatar();
    void OfferNickname();
    bool started_ = false;
};
