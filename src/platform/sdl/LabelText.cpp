#include "platform/sdl/LabelText.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform::sdl {
namespace {

std::size_t HashOf(const TextLook& look) {
    std::size_t h = std::hash<std::string>{}(look.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6U) + (h >> 2U); };
    mix(std::hash<std::string>{}(look.font));
    mix(std::hash<float>{}(look.fontSize));
    mix(std::hash<float>{}(look.color.r) ^ (std::hash<float>{}(look.color.g) << 1U) ^
        (std::hash<float>{}(look.color.b) << 2U) ^ (std::hash<float>{}(look.color.a) << 3U));
    mix(std::hash<float>{}(look.boxWidth));
    mix(static_cast<std::size_t>(look.align) * 7U + (look.richText ? 1U : 0U));
    return h;
}

}  // namespace

TextRequest TextLook::At(float pixelsPerUnit) const {
    // A scale is a product of node matrices: a label at rest at 1x comes out at
    // 0.99999994 or 1.0000001 depending on the path. Snapped, the same size is the same
    // request (and a 460-unit box 460 pixels, not 459).
    const float scale = std::round(pixelsPerUnit * kScaleSteps) / kScaleSteps;
    TextRequest request;
    request.text = text;
    request.font = font;
    request.pixelSize = std::round(fontSize * scale);
    request.pixelsPerUnit = scale;
    request.color = color;
    request.boxWidth = static_cast<int>(std::floor(boxWidth * scale));
    request.align = align;
    request.richText = richText;
    return request;
}

LabelText::Drawn LabelText::Render(const TextLook& look, float pixelsPerUnit, std::uint64_t label) {
    if (look.text.empty()) return {};
    const std::uint64_t frame = text_.frame();
    if (frame >= lastSweep_ + kSweepFrames) Sweep();
    TextRequest request = look.At(pixelsPerUnit);
    const float scale = request.pixelsPerUnit;
    LabelState& state = labels_[label];
    // At rest: the same request as the frame before (or earlier in this frame).
    const bool rests = state.frame + 1 >= frame && state.last == request;
    state.frame = frame;
    Look& entry = LookFor(look);
    const TextRenderer::Block* block = text_.Find(request);
    if (block == nullptr && !rests) {
        if (const Drawn scaled = Nearest(entry, scale); scaled.block != nullptr) {
            state.last = std::move(request);
            return scaled;
        }
    }
    if (block == nullptr) {
        block = text_.Render(request);
        if (block != nullptr && std::find(entry.scales.begin(), entry.scales.end(), scale) == entry.scales.end())
            entry.scales.push_back(scale);
    }
    state.last = std::move(request);
    return {block, scale};
}

void LabelText::Prepare(const TextLook& look, float pixelsPerUnit) {
    if (look.text.empty() || pixelsPerUnit <= 0.0F) return;
    const TextRequest request = look.At(pixelsPerUnit);
    if (text_.Render(request) == nullptr) return;
    Look& entry = LookFor(look);
    if (std::find(entry.scales.begin(), entry.scales.end(), request.pixelsPerUnit) == entry.scales.end())
        entry.scales.push_back(request.pixelsPerUnit);
}

void LabelText::Clear() {
    labels_.clear();
    looks_.clear();
}

LabelText::Look& LabelText::LookFor(const TextLook& look) {
    const std::size_t hash = HashOf(look);
    auto [first, last] = looks_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second.look == look) return it->second;
    }
    return looks_.emplace(hash, Look{look, {}})->second;
}

LabelText::Drawn LabelText::Nearest(Look& look, float pixelsPerUnit) {
    // Scales whose blocks the TextRenderer let go are forgotten here too.
    std::erase_if(look.scales, [&](float s) { return !text_.Holds(look.look.At(s)); });
    if (look.scales.empty()) return {};
    // Shrinking a larger block keeps the text's edges; growing a smaller one blurs them.
    float best = 0.0F;
    for (const float s : look.scales) {
        const bool above = s >= pixelsPerUnit;
        const bool bestAbove = best >= pixelsPerUnit;
        if (best == 0.0F || (above && (!bestAbove || s < best)) || (!above && !bestAbove && s > best)) best = s;
    }
    return {text_.Find(look.look.At(best)), best};
}

void LabelText::Sweep() {
    const std::uint64_t frame = text_.frame();
    lastSweep_ = frame;
    std::erase_if(labels_, [frame](const auto& item) { return item.second.frame + kSweepFrames < frame; });
    // A look stays while one of its blocks is held, however long unused: a popup's labels
    // prepared ahead are drawn from when it opens.
    for (auto it = looks_.begin(); it != looks_.end();) {
        Look& look = it->second;
        std::erase_if(look.scales, [&](float s) { return !text_.Holds(look.look.At(s)); });
        it = look.scales.empty() ? looks_.erase(it) : std::next(it);
    }
}

}  // namespace platform::sdl
