#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/NodeHandle.h"
#include "engine/Routine.h"
#include "shell/QeSingleton.h"

// The busy indicator: a full-screen layer drawn above every scene (also above a scene
// loaded after it) that, while shown, takes every press so nothing under it reacts,
// optionally dimming the screen. It also switches scenes behind a fade to black. Its
// template "QeSingleton/Indicator" sets the nodes below; without them Show and Hide do
// nothing.
//
// Work that waits (a request) takes a hold with Hold and gives it back with Release; the
// indicator stays up while any hold, or a Show not yet undone by Hide, stands, and dims
// while any of those asked for the dimming. So overlapping waits never uncover the
// screen for one another.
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

    // Identifies one hold; 0 is never a hold.
    using HoldId = std::uint64_t;

    // Shows the busy indicator; the dimming image only when `black`. One switch of its
    // own: a second Show replaces the first, and Hide undoes it, leaving holds standing.
    void Show(bool black);
    void Hide();
    // Takes a hold: the indicator shows (dimmed when `black`) until it is released.
    // Returns 0, and holds nothing, when the indicator has no nodes.
    [[nodiscard]] HoldId Hold(bool black);
    // Gives back `hold`; an unknown or already released one (or 0) changes nothing.
    void Release(HoldId hold);
    // Release on the live indicator, for callers that may outlive it.
    static void ReleaseIfAlive(HoldId hold);
    // Holds that still stand.
    [[nodiscard]] std::size_t HoldCount() const { return holds_.size(); }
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
    struct HoldEntry {
        HoldId id = 0;
        bool black = false;
    };

    engine::Routine FadeRoutine(std::string sceneName);
    void BindCanvas();
    // Shows or hides the nodes for the switch and the holds that stand.
    void ApplyBusy();

    bool shown_ = false;  // Show without its Hide
    bool shownBlack_ = false;
    std::vector<HoldEntry> holds_;
};
