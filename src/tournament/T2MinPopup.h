#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

// Announces the two-minute gift (the hint is already given). OK closes; the back key
// is ignored.
class T2MinPopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "T2MinPopup";

    engine::NodeHandle btnOk;

    void OnClickOk() { Close(); }
    void OnBackButtonPressed() override {}

    static void Apply(T2MinPopup& popup, const engine::PropertyReader& reader) { reader.Get("btnOk", popup.btnOk); }

protected:
    void Start() override;
};
