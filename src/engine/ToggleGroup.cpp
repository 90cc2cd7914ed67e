/*
 * Tracks the enabled toggles of a group and, when one reports itself on, switches the others off.
 */
#include "engine/ToggleGroup.h"

#include <algorithm>

#include "engine/Toggle.h"

namespace engine {

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const Toggle* t) { return t->isOn(); });
}

// SetGroup and OnEnable can both add the same toggle, so a duplicate is ignored.
void ToggleGroup::Register(Toggle* toggle) {
    if (std::find(toggles_.begin(), toggles_.end(), toggle) == toggles_.end()) {
        toggles_.push_back(toggle);
    }
}

void ToggleGroup::Unregister(Toggle* toggle) { std::erase(toggles_, toggle); }

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool notify) {
    // Copy: a handler may change the group.
    const std::vector<Toggle*> others = toggles_;
    for (Toggle* other : others) {
        if (other != toggle && other->isOn_) {
            if (notify) {
                other->SetIsOn(false);
            } else {
                // Writing the state directly bypasses Set, so neither the event nor the group
                // check runs; the graphic has to be refreshed here instead.
                other->isOn_ = false;
                other->Show();
            }
        }
    }
}

}  // namespace engine
