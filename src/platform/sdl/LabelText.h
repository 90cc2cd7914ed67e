#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "platform/sdl/TextRenderer.h"

namespace platform::sdl {

// A label's text in canvas units: what stays the same while an animation scales it.
struct TextLook {
    std::string text;
    std::string font;
    float fontSize = 32.0F;  // canvas units
    engine::Color color = engine::Color::White();
    float boxWidth = 0.0F;  // wrap width in canvas units; 0: no wrapping
    int align = 1;          // 0 left, 1 centre, 2 right (of each line)
    bool richText = true;

    // The request for drawing the look at `pixelsPerUnit` device pixels per canvas unit,
    // snapped to steps of 1/kScaleSteps (the request's pixelsPerUnit is the snapped scale).
    [[nodiscard]] TextRequest At(float pixelsPerUnit) const;

    static constexpr float kScaleSteps = 4096.0F;

    friend bool operator==(const TextLook&, const TextLook&) = default;
};

// Labels drawn through the TextRenderer so that a label whose scale changes from frame to
// frame (a popup scaling in or out) is not laid out again at each size: while it changes,
// it is drawn from a block of the same look already laid out at another scale (the one
// nearest above, else the largest), scaled to its size. A label at rest (drawn with the
// same request two frames running, or seen with no block of its look held) gets its exact
// block, pixel for pixel as the TextRenderer lays it out. Blocks stay owned and bounded by
// the TextRenderer; this keeps only which scales of a look were laid out and each label's
// last request. Main thread only.
class LabelText {
public:
    struct Drawn {
        const TextRenderer::Block* block = nullptr;  // nullptr: nothing to draw
        float pixelsPerUnit = 1.0F;                  // the scale the block was laid out at
    };

    explicit LabelText(TextRenderer& text) : text_(text) {}

    // The block to draw label `label` with at `pixelsPerUnit`, valid as TextRenderer::Render's.
    [[nodiscard]] Drawn Render(const TextLook& look, float pixelsPerUnit, std::uint64_t label);
    // Lays the look out at `pixelsPerUnit` now (a label's size at rest, before it shows).
    void Prepare(const TextLook& look, float pixelsPerUnit);
    // Forgets every label and look (the TextRenderer was cleared).
    void Clear();

    // Frames between two sweeps of labels and looks not drawn for that long.
    static constexpr std::uint64_t kSweepFrames = 600;

private:
    struct LabelState {
        TextRequest last;
        std::uint64_t frame = 0;
    };
    struct Look {
        TextLook look;
        std::vector<float> scales;  // laid out at these (some may have left the cache since)
    };

    Look& LookFor(const TextLook& look);
    // The held block of `look` to draw at `pixelsPerUnit` scaled, if any.
    [[nodiscard]] Drawn Nearest(Look& look, float pixelsPerUnit);
    void Sweep();

    TextRenderer& text_;
    std::unordered_map<std::uint64_t, LabelState> labels_;
    std::unordered_multimap<std::size_t, Look> looks_;
    std::uint64_t lastSweep_ = 0;
};

}  // namespace platform::sdl
