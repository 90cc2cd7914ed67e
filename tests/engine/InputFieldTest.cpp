/*
 * Checks how a text field takes typed input. Typing has an effect only once a queued press and
 * release on the field's image has been flushed and given it focus. Accepted edits update the
 * label and fire the change callback, and a press elsewhere ends the edit and reports the final
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Label.h"
#include "engine/World.h"

namespace {

TEST(InputField, TypingNeedsFocusAndRespectsTheLimit) {
    engine::World world;
    engine::Node* node = world.CreateNode("input");
    node->SetSizeDelta({300, 60});
    node->AddComponent<engine::Image>();
    auto* field = node->AddComponent<engine::InputField>();
    field->textLabel = node->CreateChild("text")->AddComponent<engine::Label>();
    field->placeholder = node->CreateChild("placeholder");
    field->characterLimit = 4;
    std::vector<std::string> changes;
    std::vector<std::string> ends;
    field->onValueChanged.Add([&](std::string_view t) { changes.emplace_back(t); });
    field->onEndEdit.Add([&](std::string_view t) { ends.emplace_back(t); });

    field->Type("ignored");  // not focused
    EXPECT_EQ(field->text(), "");
    auto& input = world.input();
    input.PointerDown(0, {0, 0});
    input.PointerUp(0, {0, 0});
    input.Flush();
    ASSERT_TRUE(field->isFocused());
    field->Type(" h");
    field->Type("\xC3\xA9");  // one character, two bytes
    // Space, h, é and one l make four characters in five bytes; a limit counted in bytes would
    // already be full after é.
    field->Type("llo");       // only one more fits
    EXPECT_EQ(field->text(), " h\xC3\xA9l");
    EXPECT_EQ(field->textLabel->text, " h\xC3\xA9l");
    EXPECT_FALSE(field->placeholder->activeSelf());
    field->Backspace();
    field->Backspace();
    EXPECT_EQ(field->text(), " h");
    input.PointerDown(0, {1000, 1000});  // a press elsewhere ends the edit
    input.Flush();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{" h"}));
    // Three accepted Type calls and two Backspaces; the unfocused call adds nothing.
    EXPECT_EQ(changes.size(), 5U);
    field->SetText("");
    EXPECT_TRUE(field->placeholder->activeSelf());
}

}  // namespace
