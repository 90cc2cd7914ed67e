#include "game/popups/PopupWarmer.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "shell/QePopup.h"

void PopupWarmer::Update(float /*dt*/) {
    if (world().pictures == nullptr || !want || !still) return;
    if (!still()) {
        stillFrames_ = 0;
        return;
    }
    if (stillFrames_ < kStillFrames) {
        ++stillFrames_;
        return;
    }
    if (copy_.Get() == nullptr && !TakeNext()) return;
    if (next_ < items_.size()) {
        PopupPictures::PrepareItem(world(), items_[next_++]);
        return;
    }
    if (engine::Node* copy = copy_.Get()) copy->Destroy();
    copy_ = {};
    items_.clear();
}

bool PopupWarmer::TakeNext() {
    engine::Node* holder = Holder();
    if (holder == nullptr) return false;
    for (const std::string& entry : want()) {
        if (entry.empty() || !warmed_.insert(entry).second) continue;
        engine::Node* copy = world().Instantiate(entry, holder);
        if (copy == nullptr) continue;  // the template store has logged why
        // The pictures the popup will show, not only its template's (the settings avatar).
        if (auto* popup = copy->GetComponent<QePopup>()) popup->ShowStoredContent();
        copy_ = copy;
        items_ = PopupPictures::Plan(*copy);
        next_ = 0;
        return true;
    }
    return false;
}

engine::Node* PopupWarmer::Holder() {
    if (engine::Node* holder = holder_.Get()) return holder;
    engine::Node* parent = layer.Get();
    if (parent == nullptr) return nullptr;
    // Inactive: the copies under it never wake, start, draw or take a press.
    engine::Node* holder = world().CreateNode("popupWarming", parent);
    holder->SetActive(false);
    holder->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
    holder->SetSizeDelta({0.0F, 0.0F});
    holder_ = holder;
    return holder;
}
