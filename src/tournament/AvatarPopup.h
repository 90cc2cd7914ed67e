#pragma once

#include <string_view>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

namespace engine {
class Toggle;
}

// The avatar popup: 30 toggles in a group, toggle n (1-based) standing for avatar n.
// Opening with no stored avatar stores a random one at once. OK stores the first toggle
// that is on under "avatar", sends it through TournamentClient::ChangeAvatar (busy
// indicator with its backdrop; nothing sent without profile or network) and closes when
// that is done, whatever the answer;
// the back key and the close button close without storing.
class AvatarPopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "AvatarPopup";

    engine::NodeHandle gridAvatars;  // its children carry the toggles, in avatar order
    engine::NodeHandle btnOk;
    engine::NodeHandle btnClose;
    std::vector<engine::Toggle*> toggles;

    void OnClickOk();
    void OnBackButtonPressed() override;

    static void Apply(AvatarPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;

private:
    bool sending_ = false;
};
