/*
 * Mirrors the state of the house-ads model onto the nodes of one template layer. Create attaches
 * the view and gives it the model; Start connects the buttons to the model, and each Update
 * advances the model's clock and then redraws. The view keeps no ad state of its own: Refresh
 * reads the banner, card, countdown and reward from the model each time, so a tap shows its effect
 * at the next refresh. Ads that point at a game mode reach the caller through onOpenMode_.
 */
#include "services/HouseAdsView.h"

#include <cmath>
#include <string>
#include <string_view>

#include "engine/Button.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/local/HouseAds.h"
#include "services/OverlayLayer.h"
#include "shell/Localization.h"
#include "shell/ScreenInfo.h"

namespace {

constexpr std::string_view kTemplate = "Templates/HOUSE_ADS";

// Rounds up, so a countdown shows 1 until the time is really over: 4.2 gives 5 and 0.3 gives 1.
// The small subtraction keeps rounding noise from adding a second, so 3.0000001 gives 3, not 4.
int WholeSecondsLeft(double seconds) { return static_cast<int>(std::ceil(seconds - 1e-6)); }

// The term in the player's language; `english` when no table has it (or there is none).
std::string Localised(const std::string& term, std::string_view english) {
    std::string text = Localization::Term(term);
    return text == term ? std::string(english) : text;
}

// The three texts of an ad share one base term and differ by suffix; the content's own English
// text is used when a table lacks the term.
std::string Title(const platform::HouseAdContent& c) { return Localised(c.term + " Title", c.title); }
std::string Body(const platform::HouseAdContent& c) { return Localised(c.term + " Body", c.body); }
std::string Action(const platform::HouseAdContent& c) { return Localised(c.term + " Action", c.action); }

// The two escaped bytes are the UTF-8 form of the multiplication sign, used as a closing cross.
std::string CloseText() { return Localised("Close", "Close") + "  \xC3\x97"; }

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
    // Must be set before Start runs, because Start calls Refresh, which uses the model without a
    // null check.
    view->model_ = &model;
    view->onOpenMode_ = std::move(onOpenMode);
    return view;
}

void HouseAdsView::Bind(const char* path, std::function<void()> onClick) {
    // A path without a button is skipped silently, so a template may leave one out.
    if (engine::Button* button = OverlayLayer::ButtonAt(*node(), path)) button->onClick.Add(std::move(onClick));
}

void HouseAdsView::Start() {
    // The model's click methods return the mode to open; an empty one means there is nowhere to
    // go. The other lambdas copy this one, as it is a local that ends with Start.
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
    // Unscaled time keeps the countdowns running while the game's time scale is slowed or zero.
    // Advancing before Refresh lets the new state appear in the same frame.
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
        OverlayLayer::SetText(root, "panelBanner/txtBannerTitle", Title(m.bannerContent()));
        OverlayLayer::SetText(root, "panelBanner/txtBannerBody", Body(m.bannerContent()));
        OverlayLayer::SetText(root, "panelBanner/txtBannerBadge/txtBadge",
                              "<color=#1b2138>" + Localised("House Ad Badge", "AD") + "</color>");
    }

    // Shared by both cards: the interstitial uses it for its close button, the rewarded card for
    // its countdown text.
    const int left = WholeSecondsLeft(m.cardSecondsLeft());
    OverlayLayer::SetActive(root, "panelInterstitial", m.card() == Card::Interstitial);
    if (m.card() == Card::Interstitial) {
        const auto& c = m.cardContent();
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/txtAdBadge", Localised("House Ad Card Badge", "House ad"));
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/txtAdTitle", Title(c));
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/txtAdBody", Body(c));
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/btnAdAction/txtAdAction", Action(c));
        OverlayLayer::SetText(root, "panelInterstitial/panelAd/btnAdClose/txtAdClose",
                              left > 0 ? "<color=#8c96c8>" + engine::Format(Localised("Ad Close In", "Close in {0}"), left) + "</color>"
                                       : CloseText());
        if (engine::Button* close = OverlayLayer::ButtonAt(root, "panelInterstitial/panelAd/btnAdClose")) {
            // Tied to the same rounded value as the label, so the button becomes usable exactly
            // when the countdown text gives way to the close text.
            close->interactable = left == 0;
        }
    }

    OverlayLayer::SetActive(root, "panelRewarded", m.card() == Card::Rewarded);
    if (m.card() == Card::Rewarded) {
        const auto& c = m.cardContent();
        OverlayLayer::SetText(root, "panelRewarded/panelReward/txtRewardBadge",
                              Localised("Rewarded Ad Card Badge", "Rewarded ad"));
        OverlayLayer::SetText(root, "panelRewarded/panelReward/txtRewardTitle", Title(c));
        OverlayLayer::SetText(root, "panelRewarded/panelReward/txtRewardBody", Body(c));
        OverlayLayer::SetText(root, "panelRewarded/panelReward/txtRewardCountdown",
                              m.rewardEarned() ? "<color=#ffea78>" + Localised("Ad Reward Earned", "Reward earned: one hint") + "</color>"
                                               : engine::Format(Localised("Ad Reward In", "Reward in {0} s"), left));
        // Unlike the interstitial's button, this one is not locked during the countdown: leaving
        // early is offered as a skip, and the label changes once the reward is earned.
        OverlayLayer::SetText(root, "panelRewarded/panelReward/btnRewardClose/txtRewardClose",
                              m.rewardEarned() ? CloseText() : Localised("Ad Skip", "Skip"));
        const double length = m.options().rewardedSeconds;
        // The elapsed share of the card: with a length of 30 and 7.5 seconds left it is 1 - 0.25 =
        // 0.75. A length of zero shows a full bar instead of dividing by it.
        const float done = length > 0.0 ? static_cast<float>(1.0 - m.cardSecondsLeft() / length) : 1.0F;
        if (engine::Node* bar = root.Find("panelRewarded/panelReward/imgRewardTrack/imgRewardProgress")) {
            // The bar grows by moving its right anchor, so it follows the width of its track at
            // any size.
            bar->SetAnchorMax({done, 1.0F});
        }
    }
}
