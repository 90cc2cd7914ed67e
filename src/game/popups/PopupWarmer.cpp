#include "game/popups/PopupWarmer.h"

#include "engine/InputSystem.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "shell/LocalizedLabel.h"
#include "shell/QePopup.h"

namespace {

// An inactive copy's labels show their template's text until they are enabled; the
// popup shows its terms in the current language, so those are what gets laid out.
void ShowTerms(engine::Node& node) {
    if (auto* term = node.GetComponent<LocalizedLabel>()) term->Refresh();
    for (engine::Node* child : node.children()) ShowTerms(*child);
}

}  // namespace

void PopupWarmer::Update(float /*dt*/) {
    if (world().pictures == nullptr || !want || !still) return;
    // A held pointer is a drag under way (a link being drawn, the map scrolled): a frame
    // spent on a picture now would be one the player sees stutter.
    if (!still() || world().input().anyPressed()) {
        stillFrames_ = 0;
        return;
    }
    if (stillFrames_ < kStillFrames) {
        ++stillFrames_;
        return;
    }
    if (copy_.Get() == nullptr && !TakeNext()) return;
    if (next_ < items_.size()) {
        // A label's layout is quick next to a picture's rasters: labels go along with the
        // next picture, so a popup takes as many still frames as it has pictures.
        while (next_ < items_.size()) {
            const PopupPictures::Item& item = items_[next_++];
            PopupPictures::PrepareItem(world(), item);
            if (item.picture) break;
        }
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
        ShowTerms(*copy);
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
