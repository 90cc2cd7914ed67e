/*
 * Turns linear tween progress into eased progress and finds a curve by its text name. Evaluate
 * pins both ends, then hands the progress to the tweeny curve picked by the switch; EaseFromName
 * scans a constant table and never touches the curves. Nothing here keeps state, so calls do not
 * depend on each other. A new curve needs an enumerator, a case in the switch and a row in the
 * table, because neither of the two lists is derived from the other.
 */
#include "engine/Ease.h"

#include <easing.h>

#include <array>
#include <utility>

namespace engine {

namespace {
// Runs a tweeny curve from 0 to 1, so the value it returns is the eased fraction itself. InQuad at
// t = 0.5 gives 0.25 and OutQuad gives 0.75.
template <class Curve>
float Run(float t) {
    // Curve is a template parameter, so the template keyword is needed for run<float> to parse as
    // a template call.
    return Curve::template run<float>(t, 0.0F, 1.0F);
}
using E = tweeny::easing;

struct Named {
    std::string_view name;
    Ease ease;
};
// The array size is deduced from the rows, so adding one needs no count. The names are matched
// exactly, including case.
constexpr std::array kNames = {
    Named{"Linear", Ease::Linear},           Named{"InQuad", Ease::InQuad},
    Named{"OutQuad", Ease::OutQuad},         Named{"InOutQuad", Ease::InOutQuad},
    Named{"InCubic", Ease::InCubic},         Named{"OutCubic", Ease::OutCubic},
    Named{"InOutCubic", Ease::InOutCubic},   Named{"InQuart", Ease::InQuart},
    Named{"OutQuart", Ease::OutQuart},       Named{"InOutQuart", Ease::InOutQuart},
    Named{"InQuint", Ease::InQuint},         Named{"OutQuint", Ease::OutQuint},
    Named{"InOutQuint", Ease::InOutQuint},   Named{"InSine", Ease::InSine},
    Named{"OutSine", Ease::OutSine},         Named{"InOutSine", Ease::InOutSine},
    Named{"InExpo", Ease::InExpo},           Named{"OutExpo", Ease::OutExpo},
    Named{"InOutExpo", Ease::InOutExpo},     Named{"InCirc", Ease::InCirc},
    Named{"OutCirc", Ease::OutCirc},         Named{"InOutCirc", Ease::InOutCirc},
    Named{"InBack", Ease::InBack},           Named{"OutBack", Ease::OutBack},
    Named{"InOutBack", Ease::InOutBack},     Named{"InElastic", Ease::InElastic},
    Named{"OutElastic", Ease::OutElastic},   Named{"InOutElastic", Ease::InOutElastic},
    Named{"InBounce", Ease::InBounce},       Named{"OutBounce", Ease::OutBounce},
    Named{"InOutBounce", Ease::InOutBounce},
};
}  // namespace

// The result may leave [0, 1] between the ends: the Back and Elastic curves overshoot, so callers
// must not assume a bounded value.
float Evaluate(Ease ease, float t) {
    // The exponential curves only approach their ends; pin both ends exactly so a
    // finished tween lands on its target.
    if (t <= 0.0F) {
        return 0.0F;
    }
    if (t >= 1.0F) {
        return 1.0F;
    }
    // There is no default label, so a compiler can warn when an enumerator has no case.
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return Run<E::quadraticInEasing>(t);
        case Ease::OutQuad:
            return Run<E::quadraticOutEasing>(t);
        case Ease::InOutQuad:
            return Run<E::quadraticInOutEasing>(t);
        case Ease::InCubic:
            return Run<E::cubicInEasing>(t);
        case Ease::OutCubic:
            return Run<E::cubicOutEasing>(t);
        case Ease::InOutCubic:
            return Run<E::cubicInOutEasing>(t);
        case Ease::InQuart:
            return Run<E::quarticInEasing>(t);
        case Ease::OutQuart:
            return Run<E::quarticOutEasing>(t);
        case Ease::InOutQuart:
            return Run<E::quarticInOutEasing>(t);
        case Ease::InQuint:
            return Run<E::quinticInEasing>(t);
        case Ease::OutQuint:
            return Run<E::quinticOutEasing>(t);
        case Ease::InOutQuint:
            return Run<E::quinticInOutEasing>(t);
        case Ease::InSine:
            return Run<E::sinusoidalInEasing>(t);
        case Ease::OutSine:
            return Run<E::sinusoidalOutEasing>(t);
        case Ease::InOutSine:
            return Run<E::sinusoidalInOutEasing>(t);
        case Ease::InExpo:
            return Run<E::exponentialInEasing>(t);
        case Ease::OutExpo:
            return Run<E::exponentialOutEasing>(t);
        case Ease::InOutExpo:
            return Run<E::exponentialInOutEasing>(t);
        case Ease::InCirc:
            return Run<E::circularInEasing>(t);
        case Ease::OutCirc:
            return Run<E::circularOutEasing>(t);
        case Ease::InOutCirc:
            return Run<E::circularInOutEasing>(t);
        case Ease::InBack:
            return Run<E::backInEasing>(t);
        case Ease::OutBack:
            return Run<E::backOutEasing>(t);
        case Ease::InOutBack:
            return Run<E::backInOutEasing>(t);
        case Ease::InElastic:
            return Run<E::elasticInEasing>(t);
        case Ease::OutElastic:
            return Run<E::elasticOutEasing>(t);
        case Ease::InOutElastic:
            return Run<E::elasticInOutEasing>(t);
        case Ease::InBounce:
            return Run<E::bounceInEasing>(t);
        case Ease::OutBounce:
            return Run<E::bounceOutEasing>(t);
        case Ease::InOutBounce:
            return Run<E::bounceInOutEasing>(t);
    }
    // Reached only for a value outside the enumerators, which then behaves as Linear.
    return t;
}

// A linear search through 31 short rows; the first equal name wins, and "outquad" or an empty name
// finds nothing.
std::optional<Ease> EaseFromName(std::string_view name) {
    for (const auto& entry : kNames) {
        if (entry.name == name) {
            return entry.ease;
        }
    }
    return std::nullopt;
}

}  // namespace engine
