#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "engine/Component.h"

// A short message over everything near the bottom of the screen (above the banner),
// shown for a few seconds of real time; messages shown while one is up wait their turn.
// The layer comes from the template "Templates/TOAST" and is made on first use.
class Toast : public engine::Component {
public:
    static constexpr float kSeconds = 2.5F;

    // Queues `text` (label markup allowed). Logs it too, so a headless run shows it.
    static void Show(std::string text);
    // The message on screen, empty when none (for tests and the state report).
    [[nodiscard]] static std::string Current();

protected:
    void Update(float dt) override;

private:
    static Toast* Layer();
    void Next();

    std::deque<std::string> queue_;
    std::string current_;
    double shownUntil_ = -1.0;
};
