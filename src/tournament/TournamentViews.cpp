/*
 * Fills the nodes of the tournament views through handles that may no longer lead to a node. Each
 * setter resolves its handle at the time of the call and looks up the component it needs. Fitting
 * a label estimates the text's width from its characters rather than measuring glyphs, then
 * shrinks the font to the node's width.
 */
#include "tournament/TournamentViews.h"

#include <algorithm>

#include "board/SpritePool.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/RichText.h"

namespace tournament_views {

namespace {

// The width of one character in ems, estimated: wide scripts (Hangul, CJK, full-width
// forms) and the widest letters one em, narrow punctuation and letters a third, other
// wide letters 0.9, digits and other capitals 0.68, the rest 0.58.
float EstimatedEms(unsigned char lead) {
    if (lead >= 0xe1) return 1.0F;  // U+1000 and up: mostly wide scripts
    // Takes in two-byte characters such as accented Latin, Greek and Cyrillic, and three-byte ones
    // below U+1000.
    if (lead >= 0x80) return 0.68F;
    if (std::string_view(".,:;'!|iIlj ").find(static_cast<char>(lead)) != std::string_view::npos) return 0.34F;
    if (std::string_view("Wm@").find(static_cast<char>(lead)) != std::string_view::npos) return 1.0F;
    // Must come before the capitals test, which would otherwise give M, O and Q only 0.68.
    if (std::string_view("MwOQ%").find(static_cast<char>(lead)) != std::string_view::npos) return 0.9F;
    if ((lead >= 'A' && lead <= 'Z') || (lead >= '0' && lead <= '9')) return 0.68F;
    return 0.58F;
}

// The estimated width of `markup` as ems of the label's own size plus units of the
// runs that carry their own <size=N>.
struct Width {
    float ems = 0.0F;
    // Kept apart because changing the label's font size does not change these runs.
    float fixedUnits = 0.0F;
};
Width EstimatedWidth(std::string_view markup) {
    Width width;
    for (const engine::TextRun& run : engine::RichText::Parse(markup)) {
        float ems = 0.0F;
        for (const char c : run.text) {
            const auto b = static_cast<unsigned char>(c);
            if ((b & 0xc0) != 0x80) ems += EstimatedEms(b);  // not a continuation byte
        }
        // Two digits in a size 30 run add 2 * 0.68 * 30 = 40.8 fixed units; without a size they
        // add 1.36 ems.
        if (run.size) width.fixedUnits += ems * *run.size;
        else width.ems += ems;
    }
    return width;
}

}  // namespace

void SetLabel(const engine::NodeHandle& node, std::string text) {
    engine::Node* n = node.Get();
    engine::Label* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    if (label != nullptr) label->SetText(std::move(text));
}

void SetFittedLabel(const engine::NodeHandle& node, std::string text, float baseSize) {
    engine::Node* n = node.Get();
    engine::Label* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    if (label == nullptr) return;
    // The current size may already be reduced by an earlier fit, so a label that is filled
    // repeatedly needs its original size passed in, or it can't grow back.
    if (baseSize <= 0.0F) baseSize = label->fontSize;
    float size = baseSize;
    const float room = n->rect().width;
    const Width width = EstimatedWidth(text);
    // A node without width leaves the size alone, and the test on ems also guards the division
    // below.
    if (room > 0.0F && width.ems > 0.0F && width.ems * baseSize + width.fixedUnits > room) {
        // With 10 ems, 60 fixed units, base size 40 and room 300, the text needs 460, so the size
        // becomes (300 - 60) / 10 = 24. If the fixed runs alone exceed the room the quotient is
        // negative and the clamp gives half the base size; such a text still overruns.
        size = std::clamp((room - width.fixedUnits) / width.ems, baseSize * 0.5F, baseSize);
    }
    // Written even when the text fits, so a label shrunk for an earlier text returns to its base
    // size.
    label->fontSize = size;
    label->SetText(std::move(text));
}

float FontSizeOf(const engine::NodeHandle& node) {
    engine::Node* n = node.Get();
    engine::Label* label = n != nullptr ? n->GetComponent<engine::Label>() : nullptr;
    return label != nullptr ? label->fontSize : 0.0F;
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
    // The two components are checked independently, so one call serves a button, an input field or
    // a node with both.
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
