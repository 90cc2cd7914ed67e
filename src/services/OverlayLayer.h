#pragma once

#include <string>
#include <string_view>

namespace engine {
class Button;
class Node;
}  // namespace engine

// Helpers of the full-screen layers the services draw over every scene (house ads, the
// games-service screen, toasts): each is a root of its own that survives scene switches.
namespace OverlayLayer {

// Sizes `root` to the canvas and moves it after every scene root that would draw over
// it (a scene loaded later is a newer root). Other surviving roots stay where they are.
void KeepOnTop(engine::Node& root);
// Sets the text of the Label at `path` under `root`; nothing when there is none.
void SetText(engine::Node& root, std::string_view path, std::string text);
// Shows or hides the node at `path` under `root`.
void SetActive(engine::Node& root, std::string_view path, bool active);
// The Button at `path` under `root`, or nullptr.
[[nodiscard]] engine::Button* ButtonAt(engine::Node& root, std::string_view path);

}  // namespace OverlayLayer
