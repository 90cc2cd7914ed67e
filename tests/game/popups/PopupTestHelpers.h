#pragma once

#include <string>
#include <string_view>

#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "shell/QePopup.h"

namespace popuptest {

// The first node named `name` at or below `root`, depth first.
inline engine::Node* FindNamed(engine::Node* root, std::string_view name) {
    if (root == nullptr) return nullptr;
    if (root->name() == name) return root;
    for (engine::Node* child : root->children()) {
        if (engine::Node* found = FindNamed(child, name)) return found;
    }
    return nullptr;
}

// Clicks the button named `name` below `root`, as a tap would; false when there is none.
inline bool Tap(engine::Node* root, std::string_view name) {
    engine::Node* n = FindNamed(root, name);
    auto* button = n != nullptr ? n->GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) return false;
    button->Click();
    return true;
}

// The text of the label named `name` below `root`; empty when there is none.
inline std::string Text(engine::Node* root, std::string_view name) {
    engine::Node* n = FindNamed(root, name);
    auto* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    return label != nullptr ? label->text : std::string();
}

[[nodiscard]] inline bool IsOpen(const QePopup* popup) {
    for (const QePopup* p : QePopup::listPopup()) {
        if (p == popup) return true;
    }
    return false;
}

}  // namespace popuptest
