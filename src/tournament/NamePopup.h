#pragma once

#include <functional>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

// The nickname popup: the player types a name (through the shell's text input, at most
// 20 characters) and submits it. A name the server would refuse is not sent (the error
// line shows); a valid one goes trimmed through TournamentClient::SetNickName while the
// controls wait; an accepted change is in userData.name, onChanged runs and the popup
// closes; a refusal, no answer or no network gives the controls back. Closing plays
// "Popup - Exit - close" and closes when it ends.
class NamePopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "NamePopup";
    static constexpr std::string_view kCloseClip = "Popup - Exit - close";

    engine::NodeHandle anim;       // Animator with the closing clip
    engine::NodeHandle input;      // InputField
    engine::NodeHandle btnSubmit;  // Button
    engine::NodeHandle btnClose;   // Button
    engine::NodeHandle txtError;   // shown while the typed name cannot be sent
    std::function<void()> onChanged;

    void OnClickSubmit();
    void OnClickClose();
    void OnBackButtonPressed() override;

    [[nodiscard]] bool IsWaiting() const { return waiting_; }

    static void Apply(NamePopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;

private:
    void SetControlsUsable(bool usable);
    void PlayClose();
    bool waiting_ = false;
    bool closing_ = false;
};
