/*
 * Checks text entry from the UTF-8 helpers up to a focused input field. Taps, text, composition
 * and keys go into one input queue and take effect in order when a frame runs, so the tests submit
 * first and look at the field afterwards. Text still being composed is shown in the label but does
 * not belong to the field's text until it is committed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Label.h"
#include "engine/Utf8.h"
#include "engine/World.h"

namespace {

// "한" and "글": three bytes each; "😀": four.
const std::string kHan = "\xED\x95\x9C";
const std::string kGeul = "\xEA\xB8\x80";
const std::string kSmile = "\xF0\x9F\x98\x80";

// Covers validation first, then the helpers that count and cut by character instead of by byte.
TEST(Utf8Test, ValidatesStrictly) {
    for (const std::string& good : {std::string(), std::string("plain"), std::string("\xC3\xA9"),
                                    kHan + kGeul, kSmile, std::string("\xF4\x8F\xBF\xBF")}) {
        EXPECT_TRUE(engine::IsValidUtf8(good)) << good;
    }
    for (const char* bad : {"\xC3", "a\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xFF", "\xF8\x88\x80\x80\x80", "\xE4\xB8", "\xC3\x28"}) {
        // Prints a length on failure, since the sample itself is not valid text.
        EXPECT_FALSE(engine::IsValidUtf8(bad)) << engine::Utf8Length(bad);
    }
    // Eight bytes (1 + 3 + 4) but three characters.
    EXPECT_EQ(engine::Utf8Length("a" + kHan + kSmile), 3U);
    // Two characters take four bytes here; a limit beyond the end, as in the next check, returns
    // the whole text.
    EXPECT_EQ(engine::Utf8Prefix("a" + kHan + kSmile, 2), "a" + kHan);
    EXPECT_EQ(engine::Utf8Prefix("ab", 5), "ab");
    EXPECT_EQ(engine::Utf8DropLast("a" + kSmile), 1U);
    EXPECT_EQ(engine::WithoutControlCharacters("a\nb\tc\x7F\x1B"), "abc");
}

// One field of 300 by 60 around the origin with a limit of four characters. It records each
// finished edit and each request to show or hide the keyboard.
class TextInputTest : public ::testing::Test {
protected:
    TextInputTest() {
        engine::Node* node = world.CreateNode("nameField");
        node->SetSizeDelta({300, 60});
        node->AddComponent<engine::Image>();
        field = node->AddComponent<engine::InputField>();
        field->textLabel = node->CreateChild("text")->AddComponent<engine::Label>();
        field->placeholder = node->CreateChild("placeholder");
        field->characterLimit = 4;
        field->onEndEdit.Add([this](std::string_view t) { ends.emplace_back(t); });
        world.input().onWantsTextChanged = [this](bool on) { keyboard.push_back(on); };
    }

    // Only queues the press and release; focus changes once a frame has run.
    void Tap(engine::Vec2 at) {
        world.input().PointerDown(0, at);
        world.input().PointerUp(0, at);
    }

    // Before the world: its teardown ends a focused field's edit, which notes here.
    std::vector<std::string> ends;
    std::vector<bool> keyboard;
    engine::World world;
    engine::InputField* field = nullptr;
};

TEST_F(TextInputTest, TypedTextReachesTheFocusedFieldInOrderWithThePointer) {
    auto& input = world.input();
    // The result tells whether the text was valid, not whether a field received it. The word must
    // not turn up after the later tap.
    EXPECT_TRUE(input.SubmitText("lost"));  // nobody focused yet
    Tap({0, 0});
    EXPECT_TRUE(input.SubmitText("a\n" + kHan));  // queued behind the tap that focuses
    world.RunFrames(1);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->text(), "a" + kHan);
    // Longer than the limit: cut at a character boundary, never inside "글".
    input.SubmitText(kGeul + kGeul + kSmile);
    // The field held two characters, so two of the three submitted ones fit and make four.
    // Backspace leaves three, and "z" fills the last place again.
    input.SubmitBackspace();
    input.SubmitText("z");
    world.RunFrames(1);
    EXPECT_EQ(field->text(), "a" + kHan + kGeul + "z");
    EXPECT_EQ(field->textLabel->text, field->text());
    input.SubmitEnter();
    world.RunFrames(1);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, std::vector<std::string>{field->text()});
    // One request when the field gains focus and one when Enter ends the edit; typing in between
    // adds none.
    EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
}

// One bad sequence rejects the whole string, so the valid "ab" before it is not entered either.
// Composed text and direct calls to Type follow the same rule.
TEST_F(TextInputTest, InvalidUtf8IsRefusedWhole) {
    Tap({0, 0});
    world.RunFrames(1);
    auto& input = world.input();
    for (const char* bad : {"ab\xC3", "\xC0\xAF", "\xED\xA0\x80", "x\xFFy"}) {
        EXPECT_FALSE(input.SubmitText(bad));
        EXPECT_FALSE(input.SubmitComposition(bad));
    }
    EXPECT_FALSE(field->Type("\x80"));
    world.RunFrames(1);
    EXPECT_EQ(field->text(), "");
    // Focus alone does not hide the placeholder while the text is empty.
    EXPECT_TRUE(field->placeholder->activeSelf());
}

TEST_F(TextInputTest, CompositionShowsUntilCommittedAndOwnsBackspace) {
    field->SetText("ab");
    Tap({0, 0});
    auto& input = world.input();
    input.SubmitComposition("\xE3\x85\x8E");  // "ㅎ" while composing "한"
    world.RunFrames(1);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(field->textLabel->text, "ab\xE3\x85\x8E");
    input.SubmitBackspace();  // the input method edits its own text
    input.SubmitComposition(kHan + kGeul + kSmile);
    world.RunFrames(1);
    EXPECT_EQ(field->text(), "ab");
    // "ab" takes two of the four places, so two of the three composed characters remain.
    EXPECT_EQ(field->composition(), kHan + kGeul);  // only what still fits
    // Committing replaces the composition instead of adding to it: the second composed character
    // does not reach the text.
    input.SubmitText(kHan);
    world.RunFrames(1);
    EXPECT_EQ(field->text(), "ab" + kHan);
    EXPECT_EQ(field->composition(), "");
    EXPECT_EQ(field->textLabel->text, "ab" + kHan);
    // Focus lost mid-composition: the half-made character is dropped.
    input.SubmitComposition("\xE3\x85\x8E");
    // Far outside the field, so this tap takes the focus away and ends the edit with the committed
    // text only.
    Tap({1000, 1000});
    world.RunFrames(1);
    EXPECT_EQ(field->textLabel->text, "ab" + kHan);
    EXPECT_EQ(ends, std::vector<std::string>{"ab" + kHan});
}

}  // namespace
