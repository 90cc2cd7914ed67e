#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Node;
class World;
}  // namespace engine

// What is on the screen, read from the scene tree the way a player sees it: which nodes
// are visible, which are controls, and which carry a view element name. Used by the
// input script's tap and by the state report.
class ScreenQuery {
public:
    // Active in the hierarchy, not being destroyed, and no CanvasGroup above it fully
    // transparent.
    [[nodiscard]] static bool IsVisible(const engine::Node& node);
    // Takes presses or clicks itself (a button, toggle, slider, input field...).
    [[nodiscard]] static bool IsControl(const engine::Node& node);
    // Takes presses now: its button, toggle, slider or input field is interactable (a
    // button also in every CanvasGroup above it). True for other controls.
    [[nodiscard]] static bool IsInteractable(const engine::Node& node);
    // A name with a view element prefix (txt, btn, img, obj, anim, sl, panel, ui, input)
    // followed by an upper-case letter or a digit: "btnHint", "panelFail".
    [[nodiscard]] static bool IsViewElementName(std::string_view name);

    // The visible control named `name` (its node name, or the action bound to its Button:
    // "OnClickNextStage"): in the top popup first, then anywhere on the screen, topmost
    // first. nullptr when there is none, with the reason in *why.
    [[nodiscard]] static engine::Node* FindControl(engine::World& world, std::string_view name, std::string* why);

    // Calls `visit` for every visible node, roots and children in draw order.
    static void ForEachVisible(engine::World& world, const std::function<void(engine::Node&)>& visit);
};
