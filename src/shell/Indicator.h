#pragma once

#include <string>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "engine/Routine.h"
#include "shell/QeSingleton.h"

// The busy indicator: a full-screen layer drawn above every scene (also above a scene
// loaded after it) that, while shown, takes every press so nothing under it reacts,
// optionally dimming the screen. It also switches scenes behind a fade to black. Its
// template "QeSingleton/Indicator" sets the nodes below; without them Show and Hide do
// nothing.
class Indicator : public QeSingleton<Indicator> {
public:
    static constexpr std::string_view kClassName = "Indicator";
    // The dimming colour: black at 50/255.
    static constexpr float kDimAlpha = 50.0F / 255.0F;
    static constexpr float kFadeSeconds = 0.5F;

    engine::NodeHandle canvas;     // the indicator's own full-screen layer
    engine::NodeHandle indicator;  // the busy indicator (takes the presses while shown)
    engine::NodeHandle imgBlack;   // full-screen dimming image inside the indicator
    engine::NodeHandle imgFade;    // full-screen image for scene fades
    engine::NodeHandle spinner;    // turns while the indicator is shown (may be absent)

    // Shows the busy indicator; the dimming image only when `black`.
    void Show(bool black);
    void Hide();
    // Whether the busy indicator is shown.
    [[nodiscard]] bool IsActive() const;
    // Fades the screen to black over 0.5 s (real time), loads scene template
    // `sceneName` in place of the current scene, and fades back. A second call while a
    // fade runs is refused with a log line.
    void FadeScene(std::string sceneName);
    [[nodiscard]] bool IsFading() const;

    static void Apply(Indicator& indicator, const engine::PropertyReader& reader);

protected:
    // The creation hook: the base behaviour, then the busy indicator is hidden.
    void Awake() override;
    void OnEnable() override;
    // Keeps the layer sized to the canvas and drawn after every scene root.
    void Update(float dt) override;

private:
    engine::Routine FadeRoutine(std::string sceneName);
    void BindCanvas();
};
