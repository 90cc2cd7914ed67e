/*
 * Decides whether a button may be clicked and raises onClick if so; pointer clicks and direct
 * Click() calls pass through the same check.
 */
#include "engine/Button.h"

#include "engine/CanvasGroup.h"
#include "engine/Node.h"

namespace engine {

bool Button::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) {
        return false;
    }
    // Starts at the button's own node, so a CanvasGroup beside the button counts too.
    for (const Node* n = node(); n != nullptr; n = n->parent()) {
        for (std::size_t i = 0; i < n->componentCount(); ++i) {
            if (const auto* group = dynamic_cast<const CanvasGroup*>(n->component(i));
                group != nullptr && group->enabled() && !group->interactable) {
                return false;
            }
        }
    }
    return true;
}

void Button::Click() {
    if (IsInteractable()) {
        onClick.Invoke();
    }
}

void Button::OnPointerClick(PointerEventData& /*e*/) { Click(); }

}  // namespace engine
