/*
 * Holds an on/off state and keeps its graphic and its group in step with it. Clicks and both
 * setters end in Set, which writes the state, lets the group react, refreshes the graphic and then
 * raises the event. OnEnable adds the toggle to its group and OnDisable takes it out, so a
 * disabled toggle is not counted there.
 */
#include "engine/Toggle.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ToggleGroup.h"

namespace engine {

ToggleGroup* Toggle::group() const {
    Node* n = groupNode_.Get();
    if (group_ == nullptr || n == nullptr) {
        return nullptr;
    }
    // group_ may outlive the object it points to, so it is matched against the node's current
    // components before it is dereferenced.
    for (std::size_t i = 0; i < n->componentCount(); ++i) {
        if (n->component(i) == group_) {
            return group_->destroyed() ? nullptr : group_;
        }
    }
    return nullptr;
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = this->group(); old != nullptr) {
        old->Unregister(this);
    }
    group_ = group;
    groupNode_ = NodeHandle(group != nullptr ? group->node() : nullptr);
    if (group != nullptr && isActiveAndEnabled()) {
        group->Register(this);
        if (isOn_ && group->isActiveAndEnabled()) {
            group->NotifyToggleOn(this, true);
        }
    }
}

void Toggle::Set(bool on, bool notify) {
    if (isOn_ == on) {
        return;
    }
    isOn_ = on;
    ToggleGroup* g = group();
    if (g != nullptr && g->isActiveAndEnabled() && isActiveAndEnabled()) {
        // isOn_ is already false here when switching off, so AnyTogglesOn looks at the rest of the
        // group. Clicking the sole lit toggle: no other is on, isOn_ goes back to true, and as it
        // now differs from `on` no event is raised.
        if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            isOn_ = true;
            g->NotifyToggleOn(this, notify);
        }
    }
    Show();
    if (notify && isOn_ == on) {
        onValueChanged.Invoke(isOn_);
    }
}

void Toggle::Show() {
    if (graphic != nullptr) {
        graphic->SetActive(isOn_);
    }
}

void Toggle::OnEnable() {
    if (ToggleGroup* g = group()) {
        g->Register(this);
    }
    Show();
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = group()) {
        g->Unregister(this);
    }
}

void Toggle::OnPointerClick(PointerEventData& /*e*/) {
    if (interactable && isActiveAndEnabled()) {
        SetIsOn(!isOn_);
    }
}

}  // namespace engine
