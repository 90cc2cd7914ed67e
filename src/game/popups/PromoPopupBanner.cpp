/*
 * Hooks a click on its own node's Button and hands the entry's address to the popup that contains
 * it.
 */
#include "game/popups/PromoPopupBanner.h"

#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "game/popups/PromoPopup.h"

void PromoPopupBanner::Start() {
    if (auto* button = node()->GetComponent<engine::Button>()) button->onClick.Add([this] { OnClick(); });
}

void PromoPopupBanner::OnClick() {
    // The search starts at the banner's own node and climbs parent by parent, so the banner may
    // sit at any depth; the nearest PromoPopup wins.
    for (engine::Node* n = node(); n != nullptr; n = n->parent()) {
        if (auto* popup = n->GetComponent<PromoPopup>()) {
            popup->OpenLink(urlGoogle);
            return;
        }
    }
    engine::LogWarning("PromoPopupBanner {}: not inside a promotion popup; nothing opened", node()->name());
}

void PromoPopupBanner::Apply(PromoPopupBanner& banner, const engine::PropertyReader& reader) {
    reader.Get("urlGoogle", banner.urlGoogle);
}
