#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "player/TournamentRecords.h"

// One leaderboard row: rank, medal for the top three, avatar, name (shown as written,
// never as markup) and best time.
class TLeaderBoardUser : public engine::Component {
public:
    static constexpr std::string_view kClassName = "TLeaderBoardUser";

    engine::NodeHandle objMedal;  // medal group, shown for ranks 1 to 3
    engine::NodeHandle imgMedal;  // Image
    engine::NodeHandle txtRank;   // Label
    engine::NodeHandle imgFlag;   // Image: the player's avatar
    engine::NodeHandle txtName;   // Label
    engine::NodeHandle txtScore;  // Label

    void SetData(const TournamentUser& user);

    static void Apply(TLeaderBoardUser& row, const engine::PropertyReader& reader);
};
