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
// sends typed text to the focused field with Type, Backspace and Submit. Every change of
// the text, typed or set by code, raises onValueChanged; Submit and losing focus raise
// onEndEdit. `characterLimit` (0: none) counts characters (UTF-8 code points). The text
// shows in `textLabel` (escaped by whoever renders player text) and `placeholder` is
// shown exactly while the text is empty.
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
    // Appends typed UTF-8 text (up to the limit) while focused and interactable.
    void Type(std::string_view utf8);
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
};

}  // namespace engine
