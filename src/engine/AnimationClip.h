#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Ease.h"

namespace engine {

class Node;

// A named animation in data: keyframed properties of nodes below the animator and
// timed events. JSON form (one clip):
//   { "name": "Door Open", "duration": 1.0, "loop": false,
//     "tracks": [ { "path": "Door/Left", "property": "anchoredPosition",
//                   "keys": [[0, [0, 0]], [1.0, [-400, 0], "OutQuad"]] },
//                 { "path": "Map", "property": "active", "keys": [[0, false], [0.5, true]] } ],
//     "events": [ { "time": 1.0, "function": "Close" },
//                 { "time": 0.2, "function": "PlaySound", "param": "Door" } ] }
// `path` is relative to the animator's node ("" the node itself). A key is
// [time, value] or [time, value, "Ease"], the easing shaping the segment that ends at
// that key (Linear by default). Properties: active (steps, no blending), localPosition,
// anchoredPosition, localScale, sizeDelta ([x, y] or [x, y, z]), localRotationZ,
// alpha (CanvasGroup), imageAlpha, imageColor ("#rrggbb[aa]" or [r, g, b, a]),
// imageFill, labelAlpha. `duration` defaults to the last key or event time.
struct AnimationClip {
    enum class Property {
        Active,
        LocalPosition,
        AnchoredPosition,
        LocalScale,
        SizeDelta,
        LocalRotationZ,
        GroupAlpha,
        ImageAlpha,
        ImageColor,
        ImageFill,
        LabelAlpha,
    };
    struct Key {
        float time = 0.0F;
        std::array<float, 4> value{};
        Ease ease = Ease::Linear;
    };
    struct Track {
        std::string path;
        Property property = Property::Active;
        std::vector<Key> keys;  // sorted by time
    };
    struct Event {
        float time = 0.0F;
        std::string function;
        std::string param;
    };

    std::string name;
    float duration = 0.0F;
    bool loop = false;
    std::vector<Track> tracks;
    std::vector<Event> events;  // sorted by time

    // Parses one clip; none with `error` set to "<json path>: <problem>" when broken.
    [[nodiscard]] static std::optional<AnimationClip> Parse(const nlohmann::json& clip, std::string_view path,
                                                            std::string& error);
    // The value of `track` at `time` (clamped to the first and last keys).
    [[nodiscard]] static std::array<float, 4> Sample(const Track& track, float time);
    // Writes a sampled value to `node` (or its components); missing components are ignored.
    static void ApplyTo(Node& node, Property property, const std::array<float, 4>& value);
};

}  // namespace engine
