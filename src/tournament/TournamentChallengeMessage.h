#pragma once

#include <cstdint>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"

// A challenge line in the tournament views: each time it becomes visible it draws one
// of the five "Tournament Push {0}" terms (1 to 5, uniformly; the same may come twice in
// a row) and shows it in `txtMessage` (its own node when not set). Through the label's
// LocalizedLabel when it has one, so a language change shows the same line translated.
class TournamentChallengeMessage : public engine::Component {
public:
    static constexpr std::string_view kClassName = "TournamentChallengeMessage";
    static constexpr std::int32_t kLines = 5;

    engine::NodeHandle txtMessage;

    // The number of the line shown last (0 before the first showing).
    [[nodiscard]] std::int32_t shownLine() const { return shownLine_; }

    static void Apply(TournamentChallengeMessage& message, const engine::PropertyReader& reader);

protected:
    void OnEnable() override;

private:
    std::int32_t shownLine_ = 0;
};
