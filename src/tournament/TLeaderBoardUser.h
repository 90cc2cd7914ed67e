#pragma once

#include <string>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "player/TournamentRecords.h"

// One leaderboard row: rank, medal for the top three, avatar, name (shown as written,
// never as markup) and best time. Long names and numbers are drawn smaller so they
// stay inside their labels.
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

    // What the row shows, as the player reads it (markup removed).
    struct Shown {
        std::string rank;
        std::string name;
        std::string score;
    };
    [[nodiscard]] Shown shown() const;

    static void Apply(TLeaderBoardUser& row, const engine::PropertyReader& reader);

private:
    // The template's font sizes (noted at the first fill), the most a fitted text is drawn at.
    bool sizesNoted_ = false;
    float rankSize_ = 0.0F;
    float nameSize_ = 0.0F;
    float scoreSize_ = 0.0F;
};
