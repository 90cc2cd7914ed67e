#include "shell/QePopup.h"

#include <algorithm>

#include "shell/QeAnalytics.h"

namespace {

// Every World::Reset (and the world's end) empties the list, so each test starts clean.
// The nodes are gone by then; their destroy hooks have already removed them.
std::vector<QePopup*>& ListWithResetHook() {
    static std::vector<QePopup*> list;
    static const bool hooked = [] {
        engine::World::AddResetHook([] { list.clear(); });
        return true;
    }();
    (void)hooked;
    return list;
}

}  // namespace

std::vector<QePopup*>& QePopup::List() { return ListWithResetHook(); }

const std::vector<QePopup*>& QePopup::listPopup() { return List(); }

int QePopup::GetPopupCount() { return static_cast<int>(List().size()); }

void QePopup::BackButtonPressed() {
    auto& list = List();
    if (list.empty()) {
        engine::LogWarning("QePopup: the back key reached the popups with none open; check GetPopupCount() first");
        return;
    }
    list.back()->OnBackButtonPressed();
}

void QePopup::Start() {
    engine::Node* n = node();
    n->SetLocalScale({1.0F, 1.0F, 1.0F});
    n->SetLocalPosition({0.0F, 0.0F, 0.0F});
    n->SetSizeDelta({0.0F, 0.0F});
    if (!isClosed) List().push_back(this);
}

void QePopup::Close() {
    if (isClosed) return;
    isClosed = true;
    std::erase(List(), this);
    if (onClose) {
        // The callback may open another popup or close this one's opener; keep it alive
        // while it runs.
        const std::function<void()> callback = onClose;
        callback();
    }
    node()->SetActive(false);
    node()->Destroy();
}

void QePopup::OnDestroy() {
    if (isClosed) return;
    isClosed = true;
    std::erase(List(), this);
}

const std::string& QePopup::templateName() const { return templateName_.empty() ? node()->name() : templateName_; }

bool QePopup::CheckCreated(engine::Node* created, const std::string& templateEntry, std::string_view className,
                           bool hasComponent) {
    if (created == nullptr) {
        // The template store has already named the entry and what is wrong with it.
        engine::LogWarning("QePopup: {} not opened: template \"{}\" did not build", className, templateEntry);
        return false;
    }
    if (!hasComponent) {
        engine::LogError("QePopup: template \"{}\" has no {} on its root; the popup is not opened", templateEntry,
                         className);
        created->DestroyImmediate();
        return false;
    }
    return true;
}

void QePopup::RecordShow(std::string_view className) { QeAnalytics::LogShowPopup(className); }
