// Pictures and labels rasterised ahead of their first drawing, at the sizes the
// drawing will ask for.
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "platform/sdl/SceneDrawing.h"
#include "platform/sdl/SceneRenderer.h"

namespace platform::sdl {

// Measures with the viewport alone, so canvasSize must be the size in canvas units once node
// scales are applied. The steps from there to whole pixels repeat DrawImage's, because a raster of
// another size would not be the one it asks for. A canvasSize of 200 by 100 with a picture of
// aspect 1 has ratio 2, so the width shrinks to 100.
void SceneRenderer::Prepare(std::string_view sprite, engine::Vec2 canvasSize, bool preserveAspect,
                            engine::Color tint) {
    if (sprite.empty() || canvasSize.x <= 0.0F || canvasSize.y <= 0.0F) return;
    engine::Vec2 size = canvasSize;
    if (preserveAspect) {
        // As DrawImage fits the picture into its rectangle.
        const auto aspect = atlas_.AspectRatio(sprite);
        if (!aspect) return;
        if (size.x / size.y > *aspect) {
            size.x = size.y * *aspect;
        } else {
            size.y = size.x / *aspect;
        }
    }
    const engine::Matrix2D view = viewport_.CanvasToPixels();
    const float pw = AxisLength(view, {size.x, 0.0F});
    const float ph = AxisLength(view, {0.0F, size.y});
    if (pw < 0.5F || ph < 0.5F) return;
    const int w = static_cast<int>(std::lround(pw));
    const int h = static_cast<int>(std::lround(ph));
    if (!atlas_.Prepare(sprite, w, h)) return;
    // The colour DrawImage bakes once the picture rests in it (a tint of the raster just made).
    const SDL_Color color{ToByte(tint.r), ToByte(tint.g), ToByte(tint.b), ToByte(tint.a)};
    // White needs no second raster, since the untinted one above already serves it, and a tint
    // whose alpha rounds to 0 would show nothing.
    if (color.a > 0 && !(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255))
        static_cast<void>(atlas_.Get(sprite, w, h, color));
}

// Both kinds of scale are factors on the node's present world scale, not absolute sizes: an image
// now 100 pixels wide with restScale 1.2 gets a raster 120 wide. The rest size is made first,
// plain and then tinted; frameScales then lists the scales of successive frames, and its order
// matters. The tint uses the image's own alpha, so it matches DrawImage's colour where the alpha
// passed there is 1.
void SceneRenderer::PrepareImage(const engine::Image& image, const engine::Node& node, float restScale,
                                 std::span<const float> frameScales) {
    const engine::Color& c = image.color;
    if (image.sprite.empty() || c.a <= 0.002F || restScale <= 0.0F) return;
    const engine::Matrix2D m = viewport_.CanvasToPixels() * node.WorldMatrix();
    engine::Rect r = node.rect();
    if (r.width <= 0.0F || r.height <= 0.0F) return;
    // The raster's size in device pixels at the node's present scale, as drawn.
    float pw = 0.0F;
    float ph = 0.0F;
    const auto& border = image.sliceBorder;
    // A sliced raster follows the picture's natural size and not the node's rectangle, as in
    // DrawSliced. A picture 64 wide with sliceScale 0.5 on an axis of 2 pixels per unit gives 64
    // pixels.
    if (image.type == engine::Image::Type::Sliced &&
        border.left + border.right + border.top + border.bottom > 0.0F) {
        const auto natural = atlas_.NaturalSize(image.sprite);
        if (!natural || natural->x <= 0 || natural->y <= 0) return;
        const float scale = std::max(0.0F, image.sliceScale);
        pw = static_cast<float>(natural->x) * scale * AxisLength(m, {1.0F, 0.0F});
        ph = static_cast<float>(natural->y) * scale * AxisLength(m, {0.0F, 1.0F});
    } else {
        if (image.preserveAspect) {
            const auto aspect = atlas_.AspectRatio(image.sprite);
            if (!aspect) return;
            if (r.width / r.height > *aspect) {
                r.width = r.height * *aspect;
            } else {
                r.height = r.width / *aspect;
            }
        }
        pw = AxisLength(m, {r.width, 0.0F});
        ph = AxisLength(m, {0.0F, r.height});
    }
    const auto pixels = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 1, 2048); };
    // Tested before the clamp, which would raise a vanishing size to a raster of one pixel.
    if (pw * restScale < 0.5F || ph * restScale < 0.5F) return;
    const int w = pixels(pw * restScale);
    const int h = pixels(ph * restScale);
    if (!atlas_.Prepare(image.sprite, w, h)) return;
    const SDL_Color color{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
    if (!(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255))
        static_cast<void>(atlas_.Get(image.sprite, w, h, color));
    // While the size changes the atlas draws from size buckets; a size drawn two frames
    // running counts as at rest and gets its exact raster.
    std::vector<std::pair<int, int>> buckets;
    std::vector<std::pair<int, int>> held;
    // Sizes are compared after rounding up, so a frame a pixel off the rest size can still count
    // as the rest size and need nothing more.
    const std::pair<int, int> rest{SpriteAtlas::RoundUpSize(w), SpriteAtlas::RoundUpSize(h)};
    std::pair<int, int> previous{0, 0};
    for (const float s : frameScales) {
        // A frame too small to draw breaks the run: the same size before and after it is not a
        // repeat.
        if (s <= 0.0F || pw * s < 0.5F || ph * s < 0.5F) {
            previous = {0, 0};
            continue;
        }
        const int sw = pixels(pw * s);
        const int sh = pixels(ph * s);
        const std::pair<int, int> size{SpriteAtlas::RoundUpSize(sw), SpriteAtlas::RoundUpSize(sh)};
        const bool repeated = size == previous;
        // Updated before the rest size is skipped, so a frame at rest also separates two equal
        // sizes around it.
        previous = size;
        if (size == rest) continue;  // drawn from the rest raster
        const std::pair<int, int> bucket{SpriteAtlas::BucketSize(sw), SpriteAtlas::BucketSize(sh)};
        if (std::find(buckets.begin(), buckets.end(), bucket) == buckets.end()) buckets.push_back(bucket);
        // For sizes A, A, A the first frame adds only the bucket, the second adds A to held, and
        // the third finds both already listed.
        if (repeated && std::find(held.begin(), held.end(), size) == held.end()) held.push_back(size);
    }
    // Changing and held sizes are made untinted; only the rest size above gets the image's colour.
    for (const auto& [bw, bh] : buckets) static_cast<void>(atlas_.PrepareChanging(image.sprite, bw, bh));
    for (const auto& [hw, hh] : held) static_cast<void>(atlas_.Prepare(image.sprite, hw, hh));
}

// Takes the scale along the x axis, as DrawLabel does, times restScale, and builds the look from
// the same label, rectangle and column. If the text or rectangle changes before the drawing, the
// look asked for then may differ from the one prepared.
void SceneRenderer::PrepareLabel(const engine::Label& label, const engine::Node& node, float restScale) {
    if (label.color.a <= 0.002F || label.text.empty() || restScale <= 0.0F) return;
    const engine::Matrix2D m = viewport_.CanvasToPixels() * node.WorldMatrix();
    const float scale = AxisLength(m, {1.0F, 0.0F}) * restScale;
    if (scale <= 0.0F) return;
    // Only the column goes into the look; the row merely moves the finished block. Alignment 5
    // gives column 2, the right.
    labels_.Prepare(LookOf(label, node.rect(), static_cast<int>(label.alignment) % 3), scale);
}

}  // namespace platform::sdl
