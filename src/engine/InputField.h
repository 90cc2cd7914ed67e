#pragma once

#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/PointerEvents.h"

namespace engine {

class Label;
class Node;

// A one-line text field. A click focuses it (world.input().focus()); the platform layer
// sends typed text to the focused field through InputSystem::SubmitText (which calls
// Type), Backspace and Submit, and text being composed by an input method through
// SetComposition. Every change of the text, typed or set by code, raises onValueChanged;
// Submit and losing focus raise onEndEdit. `characterLimit` (0: none) counts characters
// (UTF-8 code points); longer text is cut at a character boundary. The text, followed by
// the composition while there is one, shows in `textLabel` (escaped by whoever renders
// player text) and `placeholder` is shown exactly while both are empty.
class InputField : public Component, public IPointerClickHandler {
public:
    int characterLimit = 0;
    bool interactable = true;
    Label* textLabel = nullptr;
    Node* placeholder = nullptr;
    Event<std::string_view> onValueChanged{LocalEvent{}};
    Event<std::string_view> onEndEdit{LocalEvent{}};

    [[nodiscard]] const std::string& text() const { return text_; }
    // Sets the text (cut to the limit); raises onValueChanged when it changes.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);

    [[nodiscard]] bool isFocused() const;
    void Focus();
    // Ends editing: drops the focus and raises onEndEdit.
    void Submit();
    // Appends typed UTF-8 text (up to the limit) while focused and interactable and ends
    // any composition. Control characters (line breaks, tabs) are left out. Text that is
    // not valid UTF-8 is refused whole (false, one log line); true otherwise.
    bool Type(std::string_view utf8);
    // The input method's text in progress (not yet part of text()); empty ends it.
    // Refused like Type when not valid UTF-8.
    bool SetComposition(std::string_view utf8);
    [[nodiscard]] const std::string& composition() const { return composition_; }
    // Removes the last character while focused and interactable.
    void Backspace();

    void OnPointerClick(PointerEventData& e) override;

protected:
    void OnEnable() override { Show(); }
    void OnDisable() override;

private:
    void Set(std::string text, bool notify);
    void Show();
    std::string text_;
    std::string composition_;
};

}  // namespace engine
