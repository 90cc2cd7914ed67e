#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NodeHandle.h"

namespace engine {
class Node;
}

// The level screen's top bar: its side buttons stand in slots from each edge of the bar
// inwards, around the title in the middle. The slots are where the template puts the
// buttons; only the buttons shown take one, so the outermost button shown on each side
// stands at the bar's edge whichever are hidden (the hint-popup button in a tournament
// round) and the bar stays balanced. Main thread only.
class TopBarLayout {
public:
    // The buttons named below `bar`, each side outermost first; the slots are their
    // present x positions. Names not found are logged and left out.
    void Bind(engine::Node& bar, std::initializer_list<std::string_view> left,
              std::initializer_list<std::string_view> right);
    // Puts the shown buttons of each side in its slots, from the edge inwards.
    void Place() const;
    // Whether `name` is one of the bar's side buttons.
    [[nodiscard]] bool Holds(std::string_view name) const;

private:
    struct Side {
        std::vector<std::string> names;
        std::vector<engine::NodeHandle> buttons;
        std::vector<float> slots;
    };
    static Side Find(engine::Node& bar, std::initializer_list<std::string_view> names);
    static void Place(const Side& side);

    Side left_;
    Side right_;
};
