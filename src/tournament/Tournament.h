#pragma once

#include <cstdint>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/NodeHandle.h"
#include "tournament/LeaderboardPager.h"

class TournamentScroll;

// The leaderboard screen of the tournament lobby: the player's own row, the ranked list
// loaded page by page from the score server, the gift tip. Each showing starts with an
// empty list and asks for fresh tournament data; when that carries a record, the first
// page comes (LoadRankFrom(0)), later pages when the list is scrolled to its bottom or
// when the rows do not fill the list yet. The paging, the request identifier that drops
// answers of an earlier showing, and isLoading are the pager's (LeaderboardPager).
class Tournament : public engine::Component {
public:
    static constexpr std::string_view kClassName = "Tournament";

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

    // leaderboardMax, isLoading, leaderboardId and the rows asked for so far.
    LeaderboardPager pager;

    void LoadRankFrom(std::int32_t rangeFrom);
    void OnScroll(engine::Vec2 position);
    void OnClickAvatar();
    void ShowTournamentTip();

    [[nodiscard]] TournamentScroll* list() const;

    static void Apply(Tournament& screen, const engine::PropertyReader& reader);

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void LoadFirstPageWhenFresh();
    void AskNextPageWhileShort();
    void WriteOwnRow();
    void WriteOwnAvatar();
    void OfferNickname();

    // The own row's template font sizes, the most a fitted text is drawn at.
    float rankSize_ = 0.0F;
    float nameSize_ = 0.0F;
    float scoreSize_ = 0.0F;
};
