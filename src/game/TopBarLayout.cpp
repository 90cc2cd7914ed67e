/*
 * Bind records each side's buttons with their x positions, and Place later deals those positions
 * out to the buttons that are active. Find grows names, buttons and slots together, so one index
 * means the same button in all three. Place moves the buttons, so a Bind run after it takes the
 * moved positions as the slots.
 */
#include "game/TopBarLayout.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Node.h"

namespace {

// Depth first, a node before its children: the first match in child order wins.
engine::Node* FindBelow(engine::Node& root, std::string_view name) {
    if (root.name() == name) return &root;
    for (engine::Node* child : root.children()) {
        if (engine::Node* found = FindBelow(*child, name)) return found;
    }
    return nullptr;
}

}  // namespace

TopBarLayout::Side TopBarLayout::Find(engine::Node& bar, std::initializer_list<std::string_view> names) {
    Side side;
    for (std::string_view name : names) {
        engine::Node* button = FindBelow(bar, name);
        if (button == nullptr) {
            engine::LogWarning("TopBarLayout: no button \"{}\" in \"{}\"; the bar is laid out without it", name,
                               bar.name());
            continue;
        }
        side.names.emplace_back(name);
        side.buttons.emplace_back(button);
        side.slots.push_back(button->anchoredPosition().x);
    }
    return side;
}

void TopBarLayout::Bind(engine::Node& bar, std::initializer_list<std::string_view> left,
                        std::initializer_list<std::string_view> right) {
    left_ = Find(bar, left);
    right_ = Find(bar, right);
}

void TopBarLayout::Place(const Side& side) {
    std::size_t slot = 0;
    for (const engine::NodeHandle& handle : side.buttons) {
        engine::Node* button = handle.Get();
        // A hidden or destroyed button uses up no slot: with slots 40, 120 and 200 and the second
        // button hidden, the third moves to 120.
        if (button == nullptr || !button->activeSelf()) continue;
        button->SetAnchoredPosition({side.slots[slot++], button->anchoredPosition().y});
    }
}

void TopBarLayout::Place() const {
    Place(left_);
    Place(right_);
}

bool TopBarLayout::Holds(std::string_view name) const {
    const auto has = [name](const Side& side) {
        return std::find(side.names.begin(), side.names.end(), name) != side.names.end();
    };
    return has(left_) || has(right_);
}
