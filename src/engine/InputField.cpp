/*
 * Keeps one line of text in two parts: text_ is committed, while composition_ trails it on screen
 * until it is replaced or dropped. SetText, Type and Backspace end in Set, which cuts, stores,
 * redraws through Show and may then raise onValueChanged. Which field is being edited is not
 * stored here but read from the input system's focus, so Type, SetComposition and Backspace do
 * nothing without it. Submit and OnDisable give up the focus before raising onEndEdit.
 */
#include "engine/InputField.h"

#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Utf8.h"
#include "engine/World.h"

namespace engine {

namespace {
// Cuts `text` after `limit` code points (0: no limit).
std::string Limit(std::string text, int limit) {
    if (limit > 0) {
        text.resize(Utf8Prefix(text, static_cast<std::size_t>(limit)).size());
    }
    return text;
}
}  // namespace

void InputField::SetText(std::string text) { Set(std::move(text), true); }

void InputField::SetTextWithoutNotify(std::string text) { Set(std::move(text), false); }

void InputField::Set(std::string text, bool notify) {
    // The cut comes before the comparison: with a limit of 3, typing "d" after "abc" gives "abcd",
    // cut back to "abc", so nothing changed and no event is raised.
    text = Limit(std::move(text), characterLimit);
    composition_.clear();
    if (text == text_) {
        Show();
        return;
    }
    text_ = std::move(text);
    // The label is updated first, so a handler of onValueChanged already sees the new text in it.
    Show();
    if (notify) {
        onValueChanged.Invoke(text_);
    }
}

void InputField::Show() {
    if (textLabel != nullptr) {
        textLabel->text = text_ + composition_;
    }
    if (placeholder != nullptr) {
        placeholder->SetActive(text_.empty() && composition_.empty());
    }
}

bool InputField::isFocused() const { return node() != nullptr && world().input().focus().Get() == node(); }

void InputField::Focus() {
    if (interactable && isActiveAndEnabled()) {
        world().input().SetFocus(node());
    }
}

void InputField::Submit() {
    if (!composition_.empty()) {
        composition_.clear();
        Show();
    }
    // A press elsewhere clears the focus before it calls Submit; this step is then skipped and
    // onEndEdit is still raised.
    if (isFocused()) {
        world().input().SetFocus(nullptr);
    }
    onEndEdit.Invoke(text_);
}

bool InputField::Type(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) {
        LogWarning("InputField {}: typed text refused, not valid UTF-8", node()->name());
        return false;
    }
    if (!isFocused() || !interactable) {
        return true;
    }
    SetText(text_ + WithoutControlCharacters(utf8));
    if (!composition_.empty()) {  // committed text that changed nothing still ends it
        composition_.clear();
        Show();
    }
    return true;
}

bool InputField::SetComposition(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) {
        LogWarning("InputField {}: composed text refused, not valid UTF-8", node()->name());
        return false;
    }
    if (!isFocused() || !interactable) {
        return true;
    }
    std::string composing = WithoutControlCharacters(utf8);
    if (characterLimit > 0) {
        // Only as much as would still fit once committed.
        const std::size_t used = Utf8Length(text_);
        // Limit 5 with "abc" leaves room for 2. Text may already exceed a limit lowered later; the
        // test keeps the unsigned subtraction from wrapping.
        const std::size_t room = used < static_cast<std::size_t>(characterLimit)
                                     ? static_cast<std::size_t>(characterLimit) - used
                                     : 0;
        composing.resize(Utf8Prefix(composing, room).size());
    }
    if (composing != composition_) {
        composition_ = std::move(composing);
        Show();
    }
    return true;
}

void InputField::Backspace() {
    if (!isFocused() || !interactable || text_.empty()) {
        return;
    }
    SetText(text_.substr(0, Utf8DropLast(text_)));
}

void InputField::OnPointerClick(PointerEventData& /*e*/) { Focus(); }

void InputField::OnDisable() {
    composition_.clear();
    if (isFocused()) {
        world().input().SetFocus(nullptr);
        onEndEdit.Invoke(text_);
    }
}

}  // namespace engine
