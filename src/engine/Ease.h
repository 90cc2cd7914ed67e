#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Easing curves for tweens (Penner's set, computed by the tweeny library).
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The easing every tween gets unless told otherwise.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased progress for linear progress t in [0, 1]; exactly 0 at t <= 0 and 1 at t >= 1.
[[nodiscard]] float Evaluate(Ease ease, float t);

// "OutQuad" -> Ease::OutQuad; none for an unknown name (templates and clips use names).
[[nodiscard]] std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace engine
