#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "shell/PopupPictures.h"

// Base of every popup. The process-wide popup list holds every popup that has started
// and is neither closed nor destroyed, in the order they started; the last one is the
// top popup, which the back key acts on. A popup joins the list in its first active
// frame (its Start), so a popup made in this frame is not in it yet. It leaves the list
// once: at Close (which also runs onClose) or when its node is destroyed (without
// onClose), whichever comes first. Main thread only.
class QePopup : public engine::Component {
public:
    // Set once the popup has left the list; guards against leaving it twice.
    bool isClosed = false;
    // Set by whoever opened the popup; run by Close (not when the popup is destroyed).
    std::function<void()> onClose;

    // A copy of `templateEntry` (a PrefabPool field, "Templates/POPUP_EXIT") as the last
    // child of `parent`, and its T component. Records the analytics event
    // "ShowPopup_<T::kClassName>" and gets its pictures ready for its opening frames
    // (PopupPictures). Returns nullptr (with a log line, and no event) when
    // the template is missing or broken or its root has no T.
    template <class T>
    static T* Create(const std::string& templateEntry, engine::Node* parent);

    // The popups in the list, bottom to top.
    [[nodiscard]] static const std::vector<QePopup*>& listPopup();
    [[nodiscard]] static int GetPopupCount();
    // Passes the back key to the top popup. With no popup open it only logs: callers
    // check GetPopupCount() first and handle the key themselves when it is 0.
    static void BackButtonPressed();

    // Leaves the list, runs onClose, hides the popup and destroys its node. A second
    // call does nothing. Subclasses that extend it call QePopup::Close().
    virtual void Close();
    // What the back key does to this popup.
    virtual void OnBackButtonPressed() = 0;
    // Sets the parts of the popup that come from stored state rather than its template
    // (the settings popup's avatar), so the pictures made ready before it opens are the
    // ones it shows. Create calls it before preparing the pictures; a copy warmed ahead
    // gets it too. It may run on a popup that is not started (or never starts). Default:
    // nothing.
    virtual void ShowStoredContent() {}

    // The template's name without its folder ("POPUP_EXIT"); the node's name for a
    // popup not made by Create.
    [[nodiscard]] const std::string& templateName() const;

protected:
    // The start hook: fills the parent (scale 1, at the parent's origin, no size
    // difference) and joins the list. Subclasses that extend it call QePopup::Start()
    // first.
    void Start() override;
    // The destroy hook: leaves the list without running onClose.
    void OnDestroy() override;

private:
    static std::vector<QePopup*>& List();
    static void RecordShow(std::string_view className);
    static bool CheckCreated(engine::Node* created, const std::string& templateEntry, std::string_view className,
                             bool hasComponent);

    std::string templateName_;
};

template <class T>
T* QePopup::Create(const std::string& templateEntry, engine::Node* parent) {
    static_assert(std::is_base_of_v<QePopup, T>, "QePopup::Create makes popups: T must derive from QePopup");
    engine::World* world = engine::World::Current();
    engine::Node* created = world != nullptr ? world->Instantiate(templateEntry, parent) : nullptr;
    T* popup = created != nullptr ? created->GetComponent<T>() : nullptr;
    if (!CheckCreated(created, templateEntry, T::kClassName, popup != nullptr)) return nullptr;
    const std::size_t slash = templateEntry.rfind('/');
    popup->templateName_ = slash == std::string::npos ? templateEntry : templateEntry.substr(slash + 1);
    RecordShow(T::kClassName);
    popup->ShowStoredContent();
    PopupPictures::Prepare(*world, *created);
    return popup;
}
