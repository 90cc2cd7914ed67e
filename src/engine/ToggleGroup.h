#pragma once

#include <vector>

#include "engine/Component.h"

namespace engine {

class Toggle;

// Keeps at most one of its toggles on: turning one on turns the others off. With
// allowSwitchOff false, clicking the toggle that is on leaves it on.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    [[nodiscard]] const std::vector<Toggle*>& toggles() const { return toggles_; }
    [[nodiscard]] bool AnyTogglesOn() const;

    // Internal: toggles register while they are enabled and belong to the group.
    void Register(Toggle* toggle);
    void Unregister(Toggle* toggle);
    void NotifyToggleOn(Toggle* toggle, bool notify);

private:
    std::vector<Toggle*> toggles_;
};

}  // namespace engine
