#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

namespace testsupport {

// A popup for tests (template "Templates/POPUP_TEST"): btnClose closes it, btnOpen opens
// another one on the same parent, btnBusy shows the dimmed busy indicator for one second;
// the back key closes it. Counts what reached it.
class TestPopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "TestPopup";
    static constexpr const char* kTemplate = "Templates/POPUP_TEST";

    engine::NodeHandle btnClose;
    engine::NodeHandle btnOpen;
    engine::NodeHandle btnBusy;
    int backPresses = 0;

    void OnBackButtonPressed() override;

    // Registers "TestPopup" with the component registry (idempotent).
    static void Register();

protected:
    void Start() override;
};

}  // namespace testsupport
