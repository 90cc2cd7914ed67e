/*
 * Finds nodes by path under a layer's root and changes them only when the value differs, so
 * callers can repeat these calls every frame at little cost. A missing node or component is passed
 * over silently.
 */
#include "services/OverlayLayer.h"

#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "shell/ScreenInfo.h"

namespace OverlayLayer {

void KeepOnTop(engine::Node& root) {
    if (root.sizeDelta() != ScreenInfo::canvasSize) root.SetSizeDelta(ScreenInfo::canvasSize);
    engine::World* world = engine::World::Current();
    if (world == nullptr) return;
    const auto& roots = world->roots();
    // Walks back from the last root and stops at this one. Only a root that does not survive scene
    // switches triggers the move; moving for another surviving layer would make two layers swap
    // places every frame.
    for (auto it = roots.rbegin(); it != roots.rend() && *it != &root; ++it) {
        if (!(*it)->survivesSceneSwitch) {
            root.SetAsLastSibling();
            return;
        }
    }
}

void SetText(engine::Node& root, std::string_view path, std::string text) {
    engine::Node* node = root.Find(path);
    engine::Label* label = node != nullptr ? node->GetComponent<engine::Label>() : nullptr;
    if (label != nullptr && label->text != text) label->text = std::move(text);
}

void SetActive(engine::Node& root, std::string_view path, bool active) {
    engine::Node* node = root.Find(path);
    if (node != nullptr && node->activeSelf() != active) node->SetActive(active);
}

engine::Button* ButtonAt(engine::Node& root, std::string_view path) {
    engine::Node* node = root.Find(path);
    return node != nullptr ? node->GetComponent<engine::Button>() : nullptr;
}

}  // namespace OverlayLayer
