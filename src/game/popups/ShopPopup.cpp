#include "game/popups/ShopPopup.h"

#include <memory>

#include "engine/Log.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "shell/Indicator.h"

engine::Event<std::int32_t> ShopPopup::OnHintBought;

void ShopPopup::Start() {
    QePopup::Start();
    BindClick(btnRewardAds, [this] { OnClickRewardAds(); });
    BindClick(btnClose, [this] { PlayClose(); });
}

void ShopPopup::OnClickRewardAds() {
    if (isClosed) return;
    // The grant must not depend on the popup: the report may come after it closed. One
    // video grants once, even if the ad service repeats its report.
    auto granted = std::make_shared<bool>(false);
    AdsManager::Instance()->ShowRewardVideo(
        [granted] {
            if (*granted) {
                engine::LogWarning("ShopPopup: a second reward report for one video; no hint added");
                return;
            }
            *granted = true;
            GameData* data = GameData::Instance();
            data->SetHintCount(data->HintCount() + 1);
            OnHintBought.Invoke(1);
        },
        nullptr, kPlacement);
}

bool ShopPopup::IndicatorShowing() { return Indicator::Exists() && Indicator::Instance()->IsActive(); }

void ShopPopup::Close() {
    if (IndicatorShowing()) return;
    QePopup::Close();
}

void ShopPopup::PlayClose() {
    if (IndicatorShowing()) return;
    PlayExit(kCloseState);
}

void ShopPopup::OnBackButtonPressed() { PlayClose(); }

bool ShopPopup::OnAnimationEvent(std::string_view function, std::string_view param) {
    if (!ClassicPopup::OnAnimationEvent(function, param)) return false;
    // The indicator came up while the clip played: the popup stays, shown again.
    if (!isClosed && anim != nullptr && anim->HasState("Popup - Enter")) anim->Play("Popup - Enter");
    return true;
}

void ShopPopup::Apply(ShopPopup& popup, const engine::PropertyReader& reader) {
    reader.Get("anim", popup.anim);
    reader.Get("btnRewardAds", popup.btnRewardAds);
    reader.Get("btnClose", popup.btnClose);
}
