/*
 * Reads the scene tree afresh on each call and holds no state of its own. FindControl looks for
 * one control: a "StageButton:" name goes to the level map, while other names are searched depth
 * first against the draw order, so the topmost match comes first. ForEachVisible goes the other
 * way, in draw order, and stops at hidden nodes. Both rest on the same test of a single node, and
 * a failed search also explains why.
 */
#include "app/ScreenQuery.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/PointerEvents.h"
#include "engine/Slider.h"
#include "engine/Toggle.h"
#include "engine/World.h"
#include "game/StageScroll.h"
#include "shell/QePopup.h"

namespace {

// The order does not affect the answer: IsViewElementName goes on to the next prefix when one fits
// but the character after it does not.
constexpr std::array<std::string_view, 9> kPrefixes = {"txt", "btn", "img", "obj", "anim", "sl", "panel", "ui", "input"};

// Judges this node alone. Callers cover the ancestors: Walk by not going below a hidden node,
// IsVisible by climbing to the root. A disabled CanvasGroup hides nothing, even at alpha 0.
bool NodeVisibleHere(const engine::Node& n) {
    if (!n.activeSelf() || n.destroyPending()) return false;
    const auto* group = n.GetComponent<engine::CanvasGroup>();
    return group == nullptr || !group->enabled() || group->alpha > 0.0F;
}

void Walk(engine::Node& node, const std::function<void(engine::Node&)>& visit) {
    if (!NodeVisibleHere(node)) return;
    visit(node);
    for (engine::Node* child : node.children()) Walk(*child, visit);
}

// The topmost visible control named `name` under `root`; remembers a hidden or
// non-control match in *seen.
engine::Node* FindVisibleControl(engine::Node& root, std::string_view name, const engine::Node** seen) {
    const auto& children = root.children();
    // Later siblings draw over earlier ones and children over their parent, so going backwards and
    // testing the node itself last returns the topmost match.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (engine::Node* found = FindVisibleControl(**it, name, seen)) return found;
    }
    const auto* button = root.GetComponent<engine::Button>();
    // An unbound button has an empty action, which must not count as a match.
    const bool named = root.name() == name || (button != nullptr && !button->action.empty() && button->action == name);
    if (!named) return nullptr;
    // The search also enters hidden branches, so that a hidden match can be reported. That is why
    // the whole chain of ancestors is checked here.
    if (ScreenQuery::IsVisible(root) && ScreenQuery::IsControl(root)) return &root;
    // Kept for the error message; the search goes on, since a usable control of the same name may
    // lie further down.
    if (*seen == nullptr) *seen = &root;
    return nullptr;
}

// "StageButton:N": the level map's button of level N, scrolled into sight.
constexpr std::string_view kStageButtonPrefix = "StageButton:";

engine::Node* FindStageButton(engine::World& world, std::string_view number, std::string* why) {
    std::string reason;
    engine::Node* found = nullptr;
    std::int32_t level = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
    StageScroll* map = StageScroll::Shown(world);
    // The whole text has to be the number: "12x" parses as 12 but stops at the x and is refused,
    // as are an empty text and a value too large for 32 bits.
    if (error != std::errc{} || end != number.data() + number.size()) {
        reason = "\"" + std::string(number) + "\" is not a level number";
    } else if (!QePopup::listPopup().empty()) {
        reason = "a popup covers the level map";
    } else if (map == nullptr) {
        reason = "the level map is not shown";
    } else {
        found = map->RevealButton(level, &reason);
    }
    if (found == nullptr && why != nullptr) *why = reason;
    return found;
}

}  // namespace

bool ScreenQuery::IsVisible(const engine::Node& node) {
    if (!node.activeInHierarchy()) return false;
    // activeInHierarchy says nothing about pending destruction or transparent groups, so every
    // ancestor is tested for those as well.
    for (const engine::Node* n = &node; n != nullptr; n = n->parent()) {
        if (!NodeVisibleHere(*n)) return false;
    }
    return true;
}

bool ScreenQuery::IsControl(const engine::Node& node) {
    for (std::size_t i = 0; i < node.componentCount(); ++i) {
        engine::Component* c = node.component(i);
        if (c == nullptr || c->destroyed() || !c->enabled()) continue;
        // Asks for the handler interface, not for known classes, so a new kind of component counts
        // as a control once it handles clicks or pointer downs.
        if (dynamic_cast<engine::IPointerClickHandler*>(c) != nullptr ||
            dynamic_cast<engine::IPointerDownHandler*>(c) != nullptr) {
            return true;
        }
    }
    return false;
}

bool ScreenQuery::IsInteractable(const engine::Node& node) {
    if (const auto* button = node.GetComponent<engine::Button>(); button != nullptr && !button->IsInteractable()) {
        return false;
    }
    if (const auto* toggle = node.GetComponent<engine::Toggle>(); toggle != nullptr && !toggle->interactable) return false;
    if (const auto* slider = node.GetComponent<engine::Slider>(); slider != nullptr && !slider->interactable) return false;
    if (const auto* field = node.GetComponent<engine::InputField>(); field != nullptr && !field->interactable) return false;
    return true;
}

bool ScreenQuery::IsViewElementName(std::string_view name) {
    for (std::string_view prefix : kPrefixes) {
        // The name must be longer than the prefix, so the index below stays in range. "slVolume"
        // passes because V follows "sl"; "slider" does not, as its i is lower case.
        if (name.size() > prefix.size() && name.starts_with(prefix)) {
            // isupper and isdigit are undefined for negative values, which a byte of UTF-8 text
            // can be where char is signed.
            const auto next = static_cast<unsigned char>(name[prefix.size()]);
            if (std::isupper(next) != 0 || std::isdigit(next) != 0) return true;
        }
    }
    return false;
}

engine::Node* ScreenQuery::FindControl(engine::World& world, std::string_view name, std::string* why) {
    if (name.starts_with(kStageButtonPrefix)) return FindStageButton(world, name.substr(kStageButtonPrefix.size()), why);
    // Shared by the popup and scene searches, so the reason is about the first match turned down
    // in either.
    const engine::Node* seen = nullptr;
    const auto& popups = QePopup::listPopup();
    if (!popups.empty()) {
        if (engine::Node* found = FindVisibleControl(*popups.back()->node(), name, &seen)) return found;
    }
    const auto& roots = world.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (engine::Node* found = FindVisibleControl(**it, name, &seen)) return found;
    }
    if (why != nullptr) {
        // A match that is both hidden and no control is reported as not visible, because
        // visibility is tested first.
        if (seen == nullptr) {
            *why = "nothing on the screen is named \"" + std::string(name) + "\"";
        } else if (!IsVisible(*seen)) {
            *why = "\"" + std::string(name) + "\" is not visible (" + seen->Path() + ")";
        } else {
            *why = "\"" + std::string(name) + "\" is not a control (" + seen->Path() + ")";
        }
    }
    return nullptr;
}

void ScreenQuery::ForEachVisible(engine::World& world, const std::function<void(engine::Node&)>& visit) {
    // Copy: a visitor must not change the roots, but stay safe if it does.
    const std::vector<engine::Node*> roots = world.roots();
    for (engine::Node* root : roots) Walk(*root, visit);
}
