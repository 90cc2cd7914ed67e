/*
 * Picks a challenge line whenever the component is enabled and hands its term to whichever kind of
 * label the target node carries.
 */
#include "tournament/TournamentChallengeMessage.h"

#include "engine/Format.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/Random.h"
#include "shell/Localization.h"
#include "shell/LocalizedLabel.h"

void TournamentChallengeMessage::OnEnable() {
    platform::Random* random = world().random;
    shownLine_ = random != nullptr ? random->Range(1, kLines) : 1;
    const std::string term = engine::Format("Tournament Push {0}", shownLine_);
    engine::Node* target = txtMessage.Get() != nullptr ? txtMessage.Get() : node();
    // The localized label goes first; a plain label only gets the text in the language of this
    // moment.
    if (auto* localized = target->GetComponent<LocalizedLabel>()) {
        localized->SetTerm(term);
    } else if (auto* label = target->GetComponent<engine::Label>()) {
        label->SetText(Localization::Term(term));
    }
}

void TournamentChallengeMessage::Apply(TournamentChallengeMessage& message, const engine::PropertyReader& reader) {
    reader.Get("txtMessage", message.txtMessage);
}
