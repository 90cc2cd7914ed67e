#pragma once

#include <string_view>

#include "engine/ComponentRegistry.h"
#include "game/popups/ClassicPopup.h"

// The no-network notice (template POPUP_INTERNET): its OK and the back key close it.
class NetworkPopup : public ClassicPopup {
public:
    static constexpr std::string_view kClassName = "NetworkPopup";

    engine::Button* btnOk = nullptr;

    void OnBackButtonPressed() override;

    static void Apply(NetworkPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;
};
