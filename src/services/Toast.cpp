/*
 * Shows short messages one after another on a single overlay root. Show queues a text and, when
 * nothing is up, calls Next to put it on screen; after that Update calls Next once the message's
 * time is over, until the queue runs dry and the panel is hidden. An empty current_ means that
 * nothing is up.
 */
#include "services/Toast.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "services/OverlayLayer.h"

namespace {

constexpr std::string_view kTemplate = "Templates/TOAST";

}  // namespace

Toast* Toast::Layer() {
    engine::World* world = engine::World::Current();
    if (world == nullptr) return nullptr;
    for (engine::Node* root : world->roots()) {
        // A layer already marked for destruction is passed over, because a message queued there
        // would vanish with it.
        if (Toast* t = root->GetComponent<Toast>(); t != nullptr && !root->destroyPending()) return t;
    }
    engine::Node* root = world->Instantiate(kTemplate, nullptr);
    if (root == nullptr) return nullptr;
    root->survivesSceneSwitch = true;
    return root->AddComponent<Toast>();
}

void Toast::Show(std::string text) {
    engine::LogInfo("Toast: {}", text);
    Toast* layer = Layer();
    if (layer == nullptr) return;
    layer->queue_.push_back(std::move(text));
    if (layer->current_.empty()) layer->Next();
}

std::string Toast::Current() {
    engine::World* world = engine::World::Current();
    if (world == nullptr) return {};
    for (engine::Node* root : world->roots()) {
        if (const Toast* t = root->GetComponent<Toast>()) return t->current_;
    }
    return {};
}

void Toast::Next() {
    if (queue_.empty()) {
        current_.clear();
        OverlayLayer::SetActive(*node(), "panelToast", false);
        return;
    }
    current_ = std::move(queue_.front());
    queue_.pop_front();
    OverlayLayer::SetText(*node(), "panelToast/txtToast", current_);
    OverlayLayer::SetActive(*node(), "panelToast", true);
    // Shown at 10.0 s of real time, a message gives way at the first Update at or after 12.5 s.
    shownUntil_ = world().realTime() + kSeconds;
}

void Toast::Update(float) {
    OverlayLayer::KeepOnTop(*node());
    if (!current_.empty() && world().realTime() >= shownUntil_) Next();
}
