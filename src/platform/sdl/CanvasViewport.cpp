/*
 * Fits the canvas to a surface size, then derives from that result both the drawing matrix and the
 * reverse mapping for input, so the two agree when taken from the same viewport.
 */
#include "platform/sdl/CanvasViewport.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {

CanvasViewport CanvasViewport::Fit(int pixelWidth, int pixelHeight) {
    CanvasViewport v;
    // At least one pixel each way keeps pixelsPerUnit above zero for the divisions below.
    v.pixelWidth = std::max(1, pixelWidth);
    v.pixelHeight = std::max(1, pixelHeight);
    const auto w = static_cast<float>(v.pixelWidth);
    const auto h = static_cast<float>(v.pixelHeight);
    // The smaller ratio keeps the whole reference visible: 1920x1080 gives 0.84375, a canvas of
    // 960 (capped from about 2275.6) by 1280 units, and an 810x1080 area at x = 555.
    v.pixelsPerUnit = std::min(w / kReference.x, h / kReference.y);
    v.canvasSize = {std::min(w / v.pixelsPerUnit, kMaxWidth), std::min(h / v.pixelsPerUnit, kMaxHeight)};
    v.areaWidth = std::min(v.pixelWidth, static_cast<int>(std::lround(v.canvasSize.x * v.pixelsPerUnit)));
    v.areaHeight = std::min(v.pixelHeight, static_cast<int>(std::lround(v.canvasSize.y * v.pixelsPerUnit)));
    v.areaX = (v.pixelWidth - v.areaWidth) / 2;
    v.areaY = (v.pixelHeight - v.areaHeight) / 2;
    return v;
}

engine::Matrix2D CanvasViewport::CanvasToPixels() const {
    const float s = pixelsPerUnit;
    return {s, 0.0F, 0.0F, -s, static_cast<float>(pixelWidth) * 0.5F, static_cast<float>(pixelHeight) * 0.5F};
}

engine::ScreenMapping CanvasViewport::ScreenMapping() const {
    engine::ScreenMapping m;
    m.flipY = true;
    m.screenHeight = static_cast<float>(pixelHeight);
    m.offset = {static_cast<float>(pixelWidth) * 0.5F, static_cast<float>(pixelHeight) * 0.5F};
    m.scale = 1.0F / pixelsPerUnit;
    return m;
}

}  // namespace platform::sdl
