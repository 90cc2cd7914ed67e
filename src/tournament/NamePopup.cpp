/*
 * Takes a typed nickname from the input field to the score server and closes once it is accepted.
 * A submit passes the local check, locks the controls and waits for the client's answer, which
 * either starts the closing or unlocks the controls. Two flags steer this: waiting_ blocks a
 * second submit, and closing_ blocks both a submit and a second closing.
 */
#include "tournament/NamePopup.h"

#include "engine/Animator.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "tournament/NicknameRules.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentViews.h"

void NamePopup::Start() {
    QePopup::Start();
    tournament_views::OnClick(btnSubmit, [this] { OnClickSubmit(); });
    tournament_views::OnClick(btnClose, [this] { OnClickClose(); });
    tournament_views::SetActive(txtError, false);
    if (engine::Node* n = anim.Get()) {
        if (auto* animator = n->GetComponent<engine::Animator>()) {
            // The other half of PlayClose: the popup really closes only when the closing clip
            // reports its end; other clips on the same animator are ignored.
            animator->onFinished.Add([this](std::string_view clip) {
                if (clip == kCloseClip) Close();
            });
        }
    }
}

void NamePopup::OnClickSubmit() {
    if (waiting_ || closing_) return;
    engine::Node* n = input.Get();
    auto* field = n != nullptr ? n->GetComponent<engine::InputField>() : nullptr;
    if (field == nullptr) return;
    const std::string& typed = field->text();
    // Spaces alone return quietly and leave the error line as it was, while a lone tab goes on to
    // Check, is trimmed to nothing there and shows the error.
    if (typed.find_first_not_of(' ') == std::string::npos) return;  // empty or only spaces
    const auto name = nickname_rules::Check(typed);
    tournament_views::SetActive(txtError, !name.has_value());
    if (!name.has_value()) {
        engine::LogInfo("NamePopup: the name cannot be sent (empty, too long, control characters or \"G*\")");
        return;
    }
    waiting_ = true;
    SetControlsUsable(false);
    const engine::NodeHandle self(node());
    // The client stores an accepted name in userData.name; without network or profile
    // nothing is sent and the answer is a refusal.
    TournamentClient::Instance()->SetNickName(*name, [this, self](bool accepted) {
        // The answer may arrive after the popup is gone, so the handle is tested first;
        // destroyed() reads this object and must not run once the node is dead.
        if (!self.Alive() || destroyed()) return;
        waiting_ = false;
        if (accepted) {
            if (onChanged) onChanged();
            PlayClose();
        } else {
            SetControlsUsable(true);
        }
    });
}

void NamePopup::SetControlsUsable(bool usable) {
    tournament_views::SetInteractable(input, usable);
    tournament_views::SetInteractable(btnSubmit, usable);
}

void NamePopup::OnClickClose() { PlayClose(); }

void NamePopup::OnBackButtonPressed() { PlayClose(); }

void NamePopup::PlayClose() {
    // Closing stays possible while an answer is awaited; an acceptance arriving during the clip
    // still runs onChanged, but its PlayClose stops here.
    if (closing_ || isClosed) return;
    closing_ = true;
    engine::Node* n = anim.Get();
    auto* animator = n != nullptr ? n->GetComponent<engine::Animator>() : nullptr;
    if (animator != nullptr && animator->HasState(kCloseClip)) {
        animator->Play(kCloseClip);
    } else {
        // Without an animator or the clip, onFinished would never report it, so close directly.
        Close();
    }
}

void NamePopup::Apply(NamePopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("input", popup.input);
    reader.Get("btnSubmit", popup.btnSubmit);
    reader.Get("btnClose", popup.btnClose);
    reader.Get("txtError", popup.txtError);
}
