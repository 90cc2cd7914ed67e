#include "tournament/TournamentViews.h"

#include "board/SpritePool.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Label.h"
#include "engine/Node.h"

namespace tournament_views {

void SetLabel(const engine::NodeHandle& node, std::string text) {
    engine::Node* n = node.Get();
    engine::Label* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    if (label != nullptr) label->SetText(std::move(text));
}

void SetSprite(const engine::NodeHandle& node, std::string sprite) {
    engine::Node* n = node.Get();
    engine::Image* image = n != nullptr ? n->GetComponent<engine::Image>() : nullptr;
    if (image != nullptr) image->sprite = std::move(sprite);
}

void SetActive(const engine::NodeHandle& node, bool active) {
    if (engine::Node* n = node.Get()) n->SetActive(active);
}

void OnClick(const engine::NodeHandle& node, std::function<void()> action) {
    engine::Node* n = node.Get();
    engine::Button* button = n != nullptr ? n->GetComponent<engine::Button>() : nullptr;
    if (button != nullptr) button->onClick.Add(std::move(action));
}

void SetInteractable(const engine::NodeHandle& node, bool interactable) {
    engine::Node* n = node.Get();
    if (n == nullptr) return;
    if (auto* button = n->GetComponent<engine::Button>()) button->interactable = interactable;
    if (auto* input = n->GetComponent<engine::InputField>()) input->interactable = interactable;
}

std::string MedalSprite(std::int32_t rank) {
    SpritePool* pool = SpritePool::Instance();
    if (pool == nullptr) return {};
    switch (rank) {
        case 1: return pool->leaderMedal1;
        case 2: return pool->leaderMedal2;
        case 3: return pool->leaderMedal3;
        default: return {};
    }
}

}  // namespace tournament_views
