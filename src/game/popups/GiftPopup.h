#pragma once

#include <cstdint>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/Label.h"
#include "game/popups/ClassicPopup.h"

// The gift of a level that is a multiple of 100 (template POPUP_GIFT): OK gives one hint
// once per level. The back key is ignored; only OK takes the gift.
class GiftPopup : public ClassicPopup {
public:
    static constexpr std::string_view kClassName = "GiftPopup";

    engine::Label* txtGift = nullptr;
    engine::Button* btnOk = nullptr;

    // Shows the gift text of `level` ("Level Clear Gift" with {0} = level); the gift is
    // stored under this level (GameData::stage when SetLevel was not called).
    void SetLevel(std::int32_t level);
    // Marks the gift as taken (written and flushed first), then adds one hint, then
    // closes. A gift already marked gives nothing more.
    void OnClickOk();
    void OnBackButtonPressed() override;

    static void Apply(GiftPopup& popup, const engine::PropertyReader& reader);

protected:
    void Start() override;

private:
    std::int32_t level_ = 0;
};
