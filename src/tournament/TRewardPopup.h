#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

// The reward popup of an ended tournament: the medal of the reward rank and a claim
// button. The claim goes once through TournamentClient::AcceptTournamentReward (busy
// indicator with its backdrop), which adds the three hints and marks the reward claimed
// only on an accepted answer; the popup closes either way. The back key is ignored:
// the player answers with the button.
class TRewardPopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "TRewardPopup";

    engine::NodeHandle imgMedal;
    engine::NodeHandle btnYes;

    void OnClickYes();
    void OnBackButtonPressed() override {}

    // True once the server accepted this popup's claim (the opener lets the hints fly only then).
    [[nodiscard]] bool accepted() const { return accepted_; }
    [[nodiscard]] bool claiming() const { return claiming_; }

    static void Apply(TRewardPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;

private:
    bool claiming_ = false;
    bool accepted_ = false;
};
