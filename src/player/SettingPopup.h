#pragma once

#include <string_view>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/ComponentRegistry.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Slider.h"
#include "shell/QePopup.h"

// The settings popup (template POPUP_SETTING): music and effects volumes on two sliders
// (0..100, stored and applied through GameData on every change), their mute buttons, and
// the player's avatar, whose button opens the avatar popup above it. Close and the back
// key play "Popup - Exit - close", which ends in Close.
class SettingPopup : public QePopup, public engine::IAnimationEventReceiver {
public:
    static constexpr std::string_view kClassName = "SettingPopup";
    static constexpr std::string_view kExitState = "Popup - Exit - close";

    engine::Animator* anim = nullptr;
    engine::Slider* slBGM = nullptr;
    engine::Slider* slSFX = nullptr;
    engine::Label* txtBGM = nullptr;
    engine::Label* txtSFX = nullptr;
    engine::Image* imgAvatar = nullptr;
    engine::Button* btnBgmMute = nullptr;
    engine::Button* btnSfxMute = nullptr;
    engine::Button* btnAvatar = nullptr;
    engine::Button* btnClose = nullptr;

    void OnBgmValueChanged(float value);
    void OnSfxValueChanged(float value);
    // 0 becomes 100, anything else 0; the slider's change handler stores and applies it.
    void OnClickBgmMute();
    void OnClickSfxMute();
    // Opens the avatar popup (POPUP_AVATAR) in this popup's parent; its close shows the
    // stored avatar again.
    void OnClickAvatar();
    // Makes the volumes durable, then closes.
    void Close() override;
    void OnBackButtonPressed() override;
    bool OnAnimationEvent(std::string_view function, std::string_view param) override;

    // Shows the player's avatar (drawn and stored first when unset or out of range).
    void ShowStoredContent() override;

    static void Apply(SettingPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;

private:
    void PlayExit();
    void ShowAvatar(int avatar);
};
