#pragma once

#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"

// One entry of the promotion popup, on a node with a Button: a click opens `urlGoogle`
// (the entry's address, a template setting) through the PromoPopup above it.
class PromoPopupBanner : public engine::Component {
public:
    static constexpr std::string_view kClassName = "PromoPopupBanner";

    std::string urlGoogle;

    void OnClick();

    static void Apply(PromoPopupBanner& banner, const engine::PropertyReader& reader);

protected:
    void Start() override;
};
