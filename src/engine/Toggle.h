#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/NodeHandle.h"
#include "engine/PointerEvents.h"

namespace engine {

class Node;
class ToggleGroup;

// An on/off control. A click flips it (while interactable); SetIsOn changes it by code;
// both raise onValueChanged when the state changes. `graphic` is shown exactly while on.
// In a group (SetGroup), turning one on turns the others off, while the group and the
// toggle are active; inactive toggles can hold any state.
class Toggle : public Component, public IPointerClickHandler {
public:
    bool interactable = true;
    Node* graphic = nullptr;
    Event<bool> onValueChanged{LocalEvent{}};

    [[nodiscard]] bool isOn() const { return isOn_; }
    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    void SetGroup(ToggleGroup* group);
    // The group, or nullptr (also once the group has been destroyed).
    [[nodiscard]] ToggleGroup* group() const;

    void OnPointerClick(PointerEventData& e) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void Show();
    bool isOn_ = false;
    ToggleGroup* group_ = nullptr;
    NodeHandle groupNode_;
};

}  // namespace engine
