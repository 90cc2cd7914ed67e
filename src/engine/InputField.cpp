#include "engine/InputField.h"

#include "engine/Label.h"
#include "engine/World.h"

namespace engine {

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }

// Cuts `text` after `limit` code points (0: no limit).
std::string Limit(std::string text, int limit) {
    if (limit <= 0) {
        return text;
    }
    int points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            if (points == limit) {
                text.resize(i);
                return text;
            }
            ++points;
        }
    }
    return text;
}
}  // namespace

void InputField::SetText(std::string text) { Set(std::move(text), true); }

void InputField::SetTextWithoutNotify(std::string text) { Set(std::move(text), false); }

void InputField::Set(std::string text, bool notify) {
    text = Limit(std::move(text), characterLimit);
    if (text == text_) {
        Show();
        return;
    }
    text_ = std::move(text);
    Show();
    if (notify) {
        onValueChanged.Invoke(text_);
    }
}

void InputField::Show() {
    if (textLabel != nullptr) {
        textLabel->text = text_;
    }
    if (placeholder != nullptr) {
        placeholder->SetActive(text_.empty());
    }
}

bool InputField::isFocused() const { return node() != nullptr && world().input().focus().Get() == node(); }

void InputField::Focus() {
    if (interactable && isActiveAndEnabled()) {
        world().input().SetFocus(node());
    }
}

void InputField::Submit() {
    if (isFocused()) {
        world().input().SetFocus(nullptr);
    }
    onEndEdit.Invoke(text_);
}

void InputField::Type(std::string_view utf8) {
    if (!isFocused() || !interactable) {
        return;
    }
    SetText(text_ + std::string(utf8));
}

void InputField::Backspace() {
    if (!isFocused() || !interactable || text_.empty()) {
        return;
    }
    std::string shorter = text_;
    std::size_t end = shorter.size() - 1;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(shorter[end]))) {
        --end;
    }
    shorter.resize(end);
    SetText(std::move(shorter));
}

void InputField::OnPointerClick(PointerEventData& /*e*/) { Focus(); }

void InputField::OnDisable() {
    if (isFocused()) {
        world().input().SetFocus(nullptr);
        onEndEdit.Invoke(text_);
    }
}

}  // namespace engine
