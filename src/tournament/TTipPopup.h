#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "shell/QePopup.h"

// The tournament's information tip (its content is in its template); the close button
// and the back key close it.
class TTipPopup : public QePopup {
public:
    static constexpr std::string_view kClassName = "TTipPopup";

    engine::NodeHandle btnClose;

    void OnBackButtonPressed() override { Close(); }

    static void Apply(TTipPopup& popup, const engine::PropertyReader& reader) { reader.Get("btnClose", popup.btnClose); }

protected:
    void Start() override;
};
