#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

// The reward popup of an ended tournament: the medal of the reward rank and a claim
// button. The claim is sent once (busy indicator with its backdrop); only an accepted
// answer adds the three hints (and marks the reward claimed); the popup closes either
// way. The back key is ignored: the player answers with the button.
class TRewardPopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "TRewardPopup";
    static constexpr std::int32_t kRewardHints = 3;

    engine::NodeHandle imgMedal;
    engine::NodeHandle btnYes;
    // Whether the last claim was accepted (the opener lets the hints fly only then).
    bool rewardGranted = false;

    void OnClickYes();
    void OnBackButtonPressed() override {}

    static void Apply(TRewardPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;

private:
    bool claiming_ = false;
};
