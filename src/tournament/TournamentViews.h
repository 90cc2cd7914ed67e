#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/NodeHandle.h"

// Small setters for the nodes the tournament views fill; each does nothing when the
// node or its component is missing.
namespace tournament_views {

void SetLabel(const engine::NodeHandle& node, std::string text);
void SetSprite(const engine::NodeHandle& node, std::string sprite);
void SetActive(const engine::NodeHandle& node, bool active);
void OnClick(const engine::NodeHandle& node, std::function<void()> action);
void SetInteractable(const engine::NodeHandle& node, bool interactable);
// The medal picture of rank 1, 2 or 3 from SpritePool; empty for any other rank.
[[nodiscard]] std::string MedalSprite(std::int32_t rank);

}  // namespace tournament_views
