#include "tournament/AvatarPopup.h"

#include "engine/Node.h"
#include "engine/Toggle.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "player/AvatarChoice.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentViews.h"

void AvatarPopup::Start() {
    QePopup::Start();
    toggles.clear();
    if (engine::Node* grid = gridAvatars.Get()) {
        for (engine::Node* child : grid->children()) {
            if (auto* toggle = child->GetComponent<engine::Toggle>()) toggles.push_back(toggle);
        }
    }
    tournament_views::OnClick(btnOk, [this] { OnClickOk(); });
    tournament_views::OnClick(btnClose, [this] { Close(); });

    if (world().prefs == nullptr) return;
    // The same rule as the settings popup and the join, so all three agree on the avatar.
    const std::int32_t avatar = AvatarChoice::Ensure(world().prefs, world().random);
    if (avatar <= static_cast<std::int32_t>(toggles.size())) {
        toggles[static_cast<std::size_t>(avatar - 1)]->SetIsOn(true);
    }
}

void AvatarPopup::OnClickOk() {
    if (sending_ || isClosed) return;
    platform::PreferenceStore* prefs = world().prefs;
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        if (toggles[i]->isOn()) {
            if (prefs != nullptr) prefs->SetInt("avatar", static_cast<std::int32_t>(i + 1));
            break;
        }
    }
    // The choice stays stored whatever the server answers; without network or profile
    // nothing is sent and the popup closes on the next frame.
    sending_ = true;
    const engine::NodeHandle self(node());
    TournamentClient::Instance()->ChangeAvatar([this, self] {
        if (self.Alive() && !destroyed()) Close();
    });
}

void AvatarPopup::OnBackButtonPressed() {
    if (!sending_) Close();
}

void AvatarPopup::Apply(AvatarPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("gridAvatars", popup.gridAvatars);
    reader.Get("btnOk", popup.btnOk);
    reader.Get("btnClose", popup.btnClose);
}
