/*
 * Connects the settings widgets to stored player data. Start binds the buttons and loads the
 * volumes into the sliders; from then on a slider's change handler is the path by which a new
 * volume reaches its label and GameData, and the mute buttons use it too by moving the slider.
 * Closing takes two stages: PlayExit starts the exit animation, whose "Close" event comes back
 * through OnAnimationEvent and runs Close, which flushes the preferences. Widget pointers are
 * checked before use, so a template lacking one loses just that function.
 */
#include "player/SettingPopup.h"

#include <string>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/PreferenceStore.h"
#include "player/AvatarChoice.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "shell/PrefabPool.h"
#include "shell/QeAnalytics.h"

namespace {

// The cast drops the fraction instead of rounding: 49.9 is shown as "49%".
std::string Percent(float value) { return engine::Format("{0}%", static_cast<int>(value)); }

void Bind(engine::Button* button, std::function<void()> action) {
    if (button != nullptr) button->onClick.Add(std::move(action));
}

}  // namespace

void SettingPopup::Start() {
    QePopup::Start();
    Bind(btnBgmMute, [this] { OnClickBgmMute(); });
    Bind(btnSfxMute, [this] { OnClickSfxMute(); });
    Bind(btnAvatar, [this] { OnClickAvatar(); });
    Bind(btnClose, [this] { PlayExit(); });
    GameData* data = GameData::Instance();
    if (slBGM != nullptr) {
        // The label is also set directly after SetValue, so its first text does not depend on the
        // slider reporting a change.
        slBGM->onValueChanged.Add([this](float value) { OnBgmValueChanged(value); });
        slBGM->SetValue(data->BgmVolumn());
        if (txtBGM != nullptr) txtBGM->SetText(Percent(slBGM->value()));
    }
    if (slSFX != nullptr) {
        slSFX->onValueChanged.Add([this](float value) { OnSfxValueChanged(value); });
        slSFX->SetValue(data->SoundFxVolumn());
        if (txtSFX != nullptr) txtSFX->SetText(Percent(slSFX->value()));
    }
    ShowStoredContent();
}

void SettingPopup::OnBgmValueChanged(float value) {
    if (txtBGM != nullptr) txtBGM->SetText(Percent(value));
    GameData::Instance()->SetBgmVolumn(value);
}

void SettingPopup::OnSfxValueChanged(float value) {
    if (txtSFX != nullptr) txtSFX->SetText(Percent(value));
    GameData::Instance()->SetSoundFxVolumn(value);
}

void SettingPopup::OnClickBgmMute() {
    // The earlier volume is not remembered: from 35 the first click gives 0 and the second gives
    // 100, not 35.
    if (slBGM != nullptr) slBGM->SetValue(slBGM->value() == 0.0F ? 100.0F : 0.0F);
}

void SettingPopup::OnClickSfxMute() {
    if (slSFX != nullptr) slSFX->SetValue(slSFX->value() == 0.0F ? 100.0F : 0.0F);
}

void SettingPopup::ShowStoredContent() { ShowAvatar(AvatarChoice::Ensure(world().prefs, world().random)); }

void SettingPopup::ShowAvatar(int avatar) {
    if (imgAvatar != nullptr) imgAvatar->sprite = engine::Format("Avatar/{0}", avatar);
}

void SettingPopup::OnClickAvatar() {
    if (isClosed) return;
    engine::Node* created = PrefabPool::Create(PrefabPool::Instance()->POPUP_AVATAR, node()->parent());
    QePopup* avatarPopup = created != nullptr ? created->GetComponent<QePopup>() : nullptr;
    // A node without a popup component is destroyed here; otherwise it would stay under the parent
    // with nothing to close it.
    if (avatarPopup == nullptr) {
        engine::LogWarning("SettingPopup: the avatar popup is not available; the avatar stays");
        if (created != nullptr) created->DestroyImmediate();
        return;
    }
    QeAnalytics::LogShowPopup("AvatarPopup");
    // The avatar popup is a sibling and can outlive this one, so its callback holds a handle and
    // looks the component up again instead of capturing `this`.
    const engine::NodeHandle self(node());
    avatarPopup->onClose = [self] {
        engine::Node* n = self.Get();
        auto* settings = n != nullptr ? n->GetComponent<SettingPopup>() : nullptr;
        if (settings == nullptr || settings->isClosed) return;
        const platform::PreferenceStore* prefs = settings->world().prefs;
        settings->ShowAvatar(prefs != nullptr ? prefs->GetInt(PrefKeys::Avatar, 1) : 1);
    };
}

void SettingPopup::Close() {
    if (isClosed) return;
    // Volumes are written on every slider step without a flush; leaving the popup makes
    // the chosen ones durable.
    if (platform::PreferenceStore* prefs = world().prefs) prefs->Flush();
    QePopup::Close();
}

void SettingPopup::PlayExit() {
    if (isClosed) return;
    // Without the exit state no animation event would ever arrive to call Close, so the popup
    // closes at once.
    if (anim == nullptr || !anim->HasState(kExitState)) {
        Close();
        return;
    }
    // A second press during the exit must not restart the animation, which would delay its closing
    // event.
    if (anim->IsPlaying() && anim->currentState() == kExitState) return;
    anim->Play(kExitState);
}

void SettingPopup::OnBackButtonPressed() { PlayExit(); }

bool SettingPopup::OnAnimationEvent(std::string_view function, std::string_view /*param*/) {
    if (function != "Close") return false;
    Close();
    return true;
}

// Has to run before Start, which binds handlers just to the widgets already set.
void SettingPopup::Apply(SettingPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("slBGM", popup.slBGM);
    reader.Get("slSFX", popup.slSFX);
    reader.Get("txtBGM", popup.txtBGM);
    reader.Get("txtSFX", popup.txtSFX);
    reader.Get("imgAvatar", popup.imgAvatar);
    reader.Get("btnBgmMute", popup.btnBgmMute);
    reader.Get("btnSfxMute", popup.btnSfxMute);
    reader.Get("btnAvatar", popup.btnAvatar);
    reader.Get("btnClose", popup.btnClose);
}
