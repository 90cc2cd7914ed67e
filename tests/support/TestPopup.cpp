/*
 * Wires the test popup's buttons to their actions and counts back presses. Register ties the
 * template's property names to the handles, which Start then resolves to buttons.
 */
#include "support/TestPopup.h"

#include "engine/Button.h"
#include "engine/Node.h"
#include "shell/Indicator.h"

namespace testsupport {

namespace {

void OnClick(const engine::NodeHandle& handle, std::function<void()> action) {
    engine::Node* n = handle.Get();
    // A handle without a node, or a node without a Button, is skipped silently.
    engine::Button* button = n != nullptr ? n->GetComponent<engine::Button>() : nullptr;
    if (button != nullptr) button->onClick.Add(std::move(action));
}

}  // namespace

void TestPopup::Start() {
    QePopup::Start();
    OnClick(btnClose, [this] { Close(); });
    OnClick(btnOpen, [this] { (void)QePopup::Create<TestPopup>(kTemplate, node()->parent()); });
    OnClick(btnBusy, [this] {
        Indicator::Instance()->Show(true);
        // Runs on real time, so the indicator's end does not hang on scaled game time.
        CallLater(1.0F, engine::Clock::Real, [] { Indicator::Instance()->Hide(); });
    });
}

void TestPopup::OnBackButtonPressed() {
    // Counted before closing, so the press is on record first.
    ++backPresses;
    Close();
}

void TestPopup::Register() {
    engine::ComponentRegistry::Global().Register<TestPopup>(
        "TestPopup", [](TestPopup& popup, const engine::PropertyReader& reader) {
            reader.Get("btnClose", popup.btnClose);
            reader.Get("btnOpen", popup.btnOpen);
            reader.Get("btnBusy", popup.btnBusy);
        });
}

}  // namespace testsupport
