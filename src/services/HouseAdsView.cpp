#include "services/HouseAdsView.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/local/HouseAds.h"
#include "services/OverlayLayer.h"
#include "shell/ScreenInfo.h"

namespace {

constexpr std::string_view kTemplate = "Templates/HOUSE_ADS";

int WholeSecondsLeft(double seconds) { return static_cast<int>(std::ceil(seconds - 1e-6)); }

}  // namespace

HouseAdsView* HouseAdsView::Create(platform::HouseAds& model, std::function<void(const std::string&)> onOpenMode) {
    engine::World* world = engine::World::Current();
    engine::Node* root = world != nullptr ? world->Instantiate(kTemplate, nullptr) : nullptr;
    if (root == nullptr) {
        engine::LogError("HouseAdsView: no template {}; house ads are not drawn", kTemplate);
        return nullptr;
    }
    root->survivesSceneSwitch = true;
    auto* view = root->AddComponent<HouseAdsView>();
    view->model_ = &model;
    view->onOpenMode_ = std::move(onOpenMode);
    return view;
}

void HouseAdsView::Bind(const char* path, std::function<void()> onClick) {
    if (engine::Button* button = OverlayLayer::ButtonAt(*node(), path)) button->onClick.Add(std::move(onClick));
}

void HouseAdsView::Start() {
    auto open = [this](const std::string& mode) {
        if (!mode.empty() && onOpenMode_) onOpenMode_(mode);
    };
    Bind("panelBanner", [this, open] { open(model_->ClickBanner()); });
    Bind("panelInterstitial/panelAd/btnAdAction", [this, open] { open(model_->ClickCard()); });
    Bind("panelInterstitial/panelAd/btnAdClose", [this] { model_->CloseCard(); });
    Bind("panelRewarded/panelReward/btnRewardClose", [this] { model_->CloseCard(); });
    Refresh();
}

void HouseAdsView::Update(float) {
    if (model_ == nullptr) return;
    model_->Advance(world().unscaledDeltaTime());
    Refresh();
}

void HouseAdsView::Refresh() {
    engine::Node& root = *node();
    OverlayLayer::KeepOnTop(root);
    using Card = platform::HouseAds::Card;
    const platform::HouseAds& m = *model_;

    OverlayLayer::SetActive(root, "panelBanner", m.bannerVisible());
    if (m.bannerVisible()) {
        // The model speaks device pixels; the layer is laid out in canvas units.
        const float pixelsPerUnit = ScreenInfo::height / ScreenInfo::canvasSize.y;
        if (engine::Node* banner = root.Find("panelBanner")) {
            banner->SetSizeDelta({0.0F, m.BannerHeightPixels() / (pixelsPerUnit > 0.0F ? pixelsPerUnit : 1.0F)});
        }
        OverlayLayer::SetText(root, "panelBanner/txtBannerTitle", m.bannerContent().title);
        OverlayLayer::SetText(root, "panelBanner/txtBannerBody", m.bannerContent().body);
    }

    const int left = WholeSecondsLeft(m.cardSecondsLeft());
    OverlayLayer::SetActive(root, "panelInterstitial", m.card() == Card::Interstitial);
    if (m.card() == Card::Interstitial) {
        const auto& c = m.cardContent();
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/txtAdTitle", c.title);
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/txtAdBody", c.body);
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/btnAdAction/txtAdAction", c.action);
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/btnAdClose/txtAdClose",
                              left > 0 ? fmt::format("<color=#8c96c8>Close in {}</color>", left) : "Close  \xC3\x97");
        if (engine::Button* close = OverlayLayer::ButtonAt(root, "panelInterstitial/panelAd/btnAdClose")) {
            close->interactable = left == 0;
        }
    }

    OverlayLayer::SetActive(root, "panelRewarded", m.card() == Card::Rewarded);
    if (m.card() == Card::Rewarded) {
        const auto& c = m.cardContent();
        OverlayLayer::SetText(root, "panelRewarded/panelReward/txtRewardTitle", c.title);
        OverlayLayer::SetText(root, "panelRewarded/panelReward/txtRewardBody", c.body);
        OverlayLayer::SetText(root, "panelRewarded/panelReward/txtRewardCountdown",
                              m.rewardEarned() ? "<color=#ffea78>Reward earned: one hint</color>"
                                               : fmt::format("Reward in {} s", left));
        OverlayLayer::SetText(root, "panelRewarded/panelReward/btnRewardClose/txtRewardClose",
                              m.rewardEarned() ? "Close  \xC3\x97" : "Skip");
        const double length = m.options().rewardedSeconds;
        const float done = length > 0.0 ? static_cast<float>(1.0 - m.cardSecondsLeft() / length) : 1.0F;
        if (engine::Node* bar = root.Find("panelRewarded/panelReward/imgRewardTrack/imgRewardProgress")) {
            bar->SetAnchorMax({done, 1.0F});
        }
    }
}
