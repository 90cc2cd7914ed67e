/*
 * Runs a busy layer with optional dimming, and switches scenes behind a black fade. Show and Hide
 * set one switch, Hold and Release keep a list, and both pairs end in ApplyBusy, which derives the
 * nodes' state from the two together. FadeScene starts a named routine that works on imgFade and
 * leaves the busy state alone. BindCanvas, called on enabling, in Update and right after a scene
 * load, keeps the layer sized and in front.
 */
#include "shell/Indicator.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/TweenManager.h"
#include "shell/ScreenInfo.h"

namespace {

engine::Image* ImageOf(const engine::NodeHandle& handle) {
    engine::Node* n = handle.Get();
    return n != nullptr ? n->GetComponent<engine::Image>() : nullptr;
}

// Hold ids count up for the whole process, so a hold of an earlier indicator (one torn
// down with its world) never releases a hold of the next.
Indicator::HoldId NextHoldId() {
    static std::atomic<Indicator::HoldId> next{0};
    // Counting starts at 1, which leaves 0 free to mean that no hold was taken.
    return ++next;
}

}  // namespace

void Indicator::Awake() {
    QeSingleton<Indicator>::Awake();
    if (!IsTheInstance()) return;
    Hide();
    if (engine::Node* fade = imgFade.Get()) fade->SetActive(false);
}

void Indicator::OnEnable() { BindCanvas(); }

void Indicator::Update(float /*dt*/) {
    BindCanvas();
    // A twelve-spoke wheel stepping one spoke every 1/12 s of real time.
    if (engine::Node* wheel = spinner.Get(); wheel != nullptr && wheel->activeInHierarchy()) {
        constexpr double kStepsPerSecond = 12.0;
        const double steps = std::floor(world().realTime() * kStepsPerSecond);
        // At 2.6 s there are 31 whole steps, 7 past two full turns, so the wheel stands at -210
        // degrees. The remainder is taken in double, before the narrowing to float, so the steps
        // stay exact after a long run.
        wheel->SetLocalRotationZ(-static_cast<float>(std::fmod(steps, 12.0)) * 30.0F);
    }
}

void Indicator::BindCanvas() {
    if (engine::Node* layer = canvas.Get(); layer != nullptr && layer->parent() == nullptr &&
                                            layer->sizeDelta() != ScreenInfo::canvasSize) {
        layer->SetSizeDelta(ScreenInfo::canvasSize);
    }
    // A scene loaded after the indicator is a newer root and would draw over it: the
    // indicator's root goes back to the end whenever a scene root follows it. Other
    // surviving roots (managers, other overlays) are left where they are.
    engine::Node* root = node();
    while (root->parent() != nullptr) root = root->parent();
    const auto& roots = world().roots();
    // The walk goes from the last root back to this one, so it ends at once when the indicator is
    // already last. One move is enough, and the break leaves the loop before the iterators meet
    // the reordered list.
    for (auto it = roots.rbegin(); it != roots.rend() && *it != root; ++it) {
        if (!(*it)->survivesSceneSwitch) {
            root->SetAsLastSibling();
            break;
        }
    }
}

void Indicator::Show(bool black) {
    shown_ = true;
    shownBlack_ = black;
    ApplyBusy();
}

void Indicator::Hide() {
    shown_ = false;
    shownBlack_ = false;
    ApplyBusy();
}

Indicator::HoldId Indicator::Hold(bool black) {
    if (indicator.Get() == nullptr) return 0;
    const HoldId id = NextHoldId();
    holds_.push_back({id, black});
    ApplyBusy();
    return id;
}

void Indicator::Release(HoldId hold) {
    const auto it = std::find_if(holds_.begin(), holds_.end(), [hold](const HoldEntry& e) { return e.id == hold; });
    if (it == holds_.end()) return;
    holds_.erase(it);
    ApplyBusy();
}

void Indicator::ReleaseIfAlive(HoldId hold) {
    if (hold != 0 && Exists()) Instance()->Release(hold);
}

void Indicator::ApplyBusy() {
    engine::Node* busy = indicator.Get();
    if (busy == nullptr) return;
    // With Show(false), one black hold and one plain hold, the layer is up and dimmed; releasing
    // the black hold leaves it up undimmed, and it goes once the plain hold and the Show are
    // undone too.
    const bool black = (shown_ && shownBlack_) ||
                       std::any_of(holds_.begin(), holds_.end(), [](const HoldEntry& e) { return e.black; });
    busy->SetActive(shown_ || !holds_.empty());
    if (engine::Node* dim = imgBlack.Get()) {
        dim->SetActive(black);
        if (engine::Image* image = dim->GetComponent<engine::Image>()) {
            image->color = engine::Color{0.0F, 0.0F, 0.0F, kDimAlpha};
        }
    }
}

bool Indicator::IsActive() const {
    const engine::Node* busy = indicator.Get();
    return busy != nullptr && busy->activeInHierarchy();
}

// Relies on the name FadeScene passes to StartRoutine; the two strings must stay equal, or a
// second fade would no longer be refused.
bool Indicator::IsFading() const { return IsRoutineRunning("FadeScene"); }

void Indicator::FadeScene(std::string sceneName) {
    if (IsFading()) {
        engine::LogWarning("Indicator: scene \"{}\" not loaded: a scene fade is already running", sceneName);
        return;
    }
    if (!isActiveAndEnabled()) {
        engine::LogWarning("Indicator: scene \"{}\" loaded without a fade: the indicator is inactive", sceneName);
        world().LoadScene(sceneName);
        return;
    }
    StartRoutine("FadeScene", FadeRoutine(std::move(sceneName)));
}

engine::Routine Indicator::FadeRoutine(std::string sceneName) {
    engine::Image* fade = ImageOf(imgFade);
    if (fade != nullptr) {
        fade->node()->SetActive(true);
        fade->color = engine::Color{0.0F, 0.0F, 0.0F, 0.0F};
        const engine::TweenHandle in =
            world().tweens().FadeTo(*fade, 1.0F, kFadeSeconds).SetClock(engine::Clock::Real).handle();
        co_await engine::WaitUntil{[in] { return !in.IsActive(); }};
    }
    // A failed load is logged and the routine goes on, so the screen still fades back instead of
    // staying black.
    if (world().LoadScene(sceneName) == nullptr) {
        engine::LogError("Indicator: scene \"{}\" did not load", sceneName);
    }
    // Brings the layer in front of the new scene's root now rather than at the next Update, so
    // that root does not cover the black image.
    BindCanvas();
    // The image is looked up afresh here and again after the wait, since its node may have gone in
    // the meantime.
    fade = ImageOf(imgFade);
    if (fade != nullptr) {
        const engine::TweenHandle out =
            world().tweens().FadeTo(*fade, 0.0F, kFadeSeconds).SetClock(engine::Clock::Real).handle();
        co_await engine::WaitUntil{[out] { return !out.IsActive(); }};
        if ((fade = ImageOf(imgFade)) != nullptr) fade->node()->SetActive(false);
    }
}

void Indicator::Apply(Indicator& self, const engine::PropertyReader& reader) {
    reader.Get("canvas", self.canvas);
    reader.Get("indicator", self.indicator);
    reader.Get("imgBlack", self.imgBlack);
    reader.Get("imgFade", self.imgFade);
    reader.Get("spinner", self.spinner);
}
