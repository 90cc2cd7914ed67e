#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/NodeHandle.h"

// Small setters for the nodes the tournament views fill; each does nothing when the
// node or its component is missing.
namespace tournament_views {

void SetLabel(const engine::NodeHandle& node, std::string text);
// Sets a one-line label's text at `baseSize` (0: its current size), smaller (down to
// half) when the text would run out of the label's width, so a long name or number
// stays in its place.
void SetFittedLabel(const engine::NodeHandle& node, std::string text, float baseSize);
// The font size of the label on `node` (0 without one): a view notes its template's
// sizes before fitting texts into them.
[[nodiscard]] float FontSizeOf(const engine::NodeHandle& node);
void SetSprite(const engine::NodeHandle& node, std::string sprite);
void SetActive(const engine::NodeHandle& node, bool active);
void OnClick(const engine::NodeHandle& node, std::function<void()> action);
void SetInteractable(const engine::NodeHandle& node, bool interactable);
// The medal picture of rank 1, 2 or 3 from SpritePool; empty for any other rank.
[[nodiscard]] std::string MedalSprite(std::int32_t rank);

}  // namespace tournament_views
