// What a node's image or label becomes: the raster and colour it is copied from, as
// one quad, nine slices or a fan.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "platform/sdl/SceneDrawing.h"
#include "platform/sdl/SceneRenderer.h"

namespace platform::sdl {

void SceneRenderer::DrawImage(const engine::Image& image, const engine::Node& node, const engine::Matrix2D& m,
                              float alpha) {
    const engine::Color& c = image.color;
    const float a = c.a * alpha;
    if (a <= 0.002F) return;
    engine::Rect r = node.rect();
    if (r.width <= 0.0F || r.height <= 0.0F) return;
    SDL_Color color{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(a)};
    const bool filled = image.type == engine::Image::Type::Filled;
    const float fill = filled ? std::clamp(image.fillAmount, 0.0F, 1.0F) : 1.0F;
    if (fill <= 0.0F) return;
    const auto& border = image.sliceBorder;
    if (image.type == engine::Image::Type::Sliced && !image.sprite.empty() &&
        border.left + border.right + border.top + border.bottom > 0.0F) {
        DrawSliced(image, node, m, r, color);
        return;
    }

    SDL_Texture* texture = nullptr;
    const SDL_Rect* opaque = nullptr;
    float u0 = 0.0F;
    float v0 = 0.0F;
    float u1 = 1.0F;
    float v1 = 1.0F;
    if (!image.sprite.empty()) {
        if (image.preserveAspect) {
            if (auto aspect = atlas_.AspectRatio(image.sprite)) {
                const float rectAspect = r.width / r.height;
                if (rectAspect > *aspect) {
                    const float w = r.height * *aspect;
                    r.x += (r.width - w) * 0.5F;
                    r.width = w;
                } else {
                    const float h = r.width / *aspect;
                    r.y += (r.height - h) * 0.5F;
                    r.height = h;
                }
            }
        }
        const float pw = AxisLength(m, {r.width, 0.0F});
        const float ph = AxisLength(m, {0.0F, r.height});
        if (pw < 0.5F || ph < 0.5F) return;
        const SpriteAtlas::Region* region = nullptr;
        const bool steady = IsSteady(node, color);
        const int iw = static_cast<int>(std::lround(pw));
        const int ih = static_cast<int>(std::lround(ph));
        if (tailOpen_ && !filled) {
            // Into a turned layer: the untinted raster and the tint, blended by the renderer
            // (the bytes of the tint baked as below and copied by SDL).
            const SpriteAtlas::Region* plain = atlas_.Get(image.sprite, iw, ih);
            const SpriteAtlas::Pixels pixels =
                plain != nullptr ? atlas_.UntintedPixels(image.sprite, iw, ih) : SpriteAtlas::Pixels{};
            const SDL_Surface* raster = pixels.surface;
            const bool white = color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255;
            if (raster != nullptr && raster->w == plain->rect.w && raster->h == plain->rect.h &&
                (white || steady || (raster->w <= 512 && raster->h <= 512))) {
                content_ = plain->serial;
                const auto pageW = static_cast<float>(plain->pageWidth);
                const auto pageH = static_cast<float>(plain->pageHeight);
                Quad(plain->texture, m, r, static_cast<float>(plain->rect.x) / pageW,
                     static_cast<float>(plain->rect.y) / pageH,
                     static_cast<float>(plain->rect.x + plain->rect.w) / pageW,
                     static_cast<float>(plain->rect.y + plain->rect.h) / pageH, color, &plain->opaque,
                     pixels);
                return;
            }
        }
        if (steady) {
            // A colour that stays put is baked into a raster of its own and drawn unmodulated.
            region = atlas_.Get(image.sprite, iw, ih, color);
            if (region != nullptr) color = SDL_Color{255, 255, 255, 255};
        } else if (software && !(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255)) {
            // A colour that changes (a fade): baked for this frame only. The software
            // renderer's modulated copies are several times slower than plain ones.
            region = atlas_.GetForThisFrame(image.sprite, iw, ih, color);
            if (region != nullptr) color = SDL_Color{255, 255, 255, 255};
        }
        if (region == nullptr) region = atlas_.Get(image.sprite, iw, ih);
        if (region == nullptr) return;
        texture = region->texture;
        opaque = &region->opaque;
        content_ = region->serial;
        const auto pw0 = static_cast<float>(region->pageWidth);
        const auto ph0 = static_cast<float>(region->pageHeight);
        u0 = static_cast<float>(region->rect.x) / pw0;
        v0 = static_cast<float>(region->rect.y) / ph0;
        u1 = static_cast<float>(region->rect.x + region->rect.w) / pw0;
        v1 = static_cast<float>(region->rect.y + region->rect.h) / ph0;
    }
    if (filled && image.fillMethod == engine::Image::FillMethod::Radial360 && fill < 1.0F) {
        Radial(texture, m, r, fill, u0, v0, u1, v1, color);
        return;
    }
    if (filled && fill < 1.0F) {
        if (image.fillMethod == engine::Image::FillMethod::Vertical) {
            // From the bottom up; texture v grows downwards.
            r.height *= fill;
            v0 = v1 - (v1 - v0) * fill;
        } else {
            r.width *= fill;
            u1 = u0 + (u1 - u0) * fill;
        }
    }
    Quad(texture, m, r, u0, v0, u1, v1, color, filled ? nullptr : opaque);
}

void SceneRenderer::DrawSliced(const engine::Image& image, const engine::Node& node,
                               const engine::Matrix2D& m, const engine::Rect& r, SDL_Color color) {
    const auto natural = atlas_.NaturalSize(image.sprite);
    if (!natural || natural->x <= 0 || natural->y <= 0) return;
    const auto nw = static_cast<float>(natural->x);
    const auto nh = static_cast<float>(natural->y);
    const auto& b = image.sliceBorder;
    // Borders past the middle of the picture would cross: keep each within it.
    const float left = std::min(b.left, nw);
    const float right = std::min(b.right, nw - left);
    const float bottom = std::min(b.bottom, nh);
    const float top = std::min(b.top, nh - bottom);
    const float scale = std::max(0.0F, image.sliceScale);
    // Corners in canvas units, shrunk together where the rectangle cannot hold two.
    float cl = left * scale;
    float cr = right * scale;
    float cb = bottom * scale;
    float ct = top * scale;
    if (cl + cr > r.width && cl + cr > 0.0F) {
        const float k = r.width / (cl + cr);
        cl *= k;
        cr *= k;
    }
    if (cb + ct > r.height && cb + ct > 0.0F) {
        const float k = r.height / (cb + ct);
        cb *= k;
        ct *= k;
    }
    // One raster where a sprite pixel is as big as it is drawn at full corner size.
    const float kx = AxisLength(m, {1.0F, 0.0F});
    const float ky = AxisLength(m, {0.0F, 1.0F});
    const int rw = std::clamp(static_cast<int>(std::lround(nw * scale * kx)), 1, 2048);
    const int rh = std::clamp(static_cast<int>(std::lround(nh * scale * ky)), 1, 2048);
    const SpriteAtlas::Region* region = nullptr;
    if (IsSteady(node, color)) {
        region = atlas_.Get(image.sprite, rw, rh, color);
        if (region != nullptr) color = SDL_Color{255, 255, 255, 255};
    }
    if (region == nullptr) region = atlas_.Get(image.sprite, rw, rh);
    if (region == nullptr) return;
    content_ = region->serial;
    const auto pageW = static_cast<float>(region->pageWidth);
    const auto pageH = static_cast<float>(region->pageHeight);
    const float u0 = static_cast<float>(region->rect.x) / pageW;
    const float u1 = static_cast<float>(region->rect.x + region->rect.w) / pageW;
    const float v0 = static_cast<float>(region->rect.y) / pageH;  // the picture's top
    const float v1 = static_cast<float>(region->rect.y + region->rect.h) / pageH;
    // Edges, left to right and bottom to top, on the canvas and in the texture.
    const std::array<float, 4> xs{r.x, r.x + cl, r.x + r.width - cr, r.x + r.width};
    const std::array<float, 4> us{u0, u0 + (u1 - u0) * left / nw, u1 - (u1 - u0) * right / nw, u1};
    const std::array<float, 4> ys{r.y, r.y + cb, r.y + r.height - ct, r.y + r.height};
    const std::array<float, 4> vs{v1, v1 - (v1 - v0) * bottom / nh, v0 + (v1 - v0) * top / nh, v0};
    // The stretched middle of a panel is most of its pixels; when the raster is opaque
    // there it is copied, not blended (the same pixels, several times faster in software).
    const SDL_Rect& o = region->opaque;
    const float mx0 = left / nw * static_cast<float>(region->rect.w);
    const float mx1 = (nw - right) / nw * static_cast<float>(region->rect.w);
    const float my0 = top / nh * static_cast<float>(region->rect.h);
    const float my1 = (nh - bottom) / nh * static_cast<float>(region->rect.h);
    const bool opaqueMiddle = o.w > 0 && static_cast<float>(o.x) <= std::floor(mx0) &&
                              static_cast<float>(o.x + o.w) >= std::ceil(mx1) &&
                              static_cast<float>(o.y) <= std::floor(my0) &&
                              static_cast<float>(o.y + o.h) >= std::ceil(my1);
    const SDL_Rect wholePiece{0, 0, region->rect.w, region->rect.h};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1 && !image.fillCenter) continue;
            const auto c = static_cast<std::size_t>(column);
            const auto w = static_cast<std::size_t>(row);
            const engine::Rect piece{xs[c], ys[w], xs[c + 1] - xs[c], ys[w + 1] - ys[w]};
            if (piece.width <= 0.0F || piece.height <= 0.0F || us[c + 1] <= us[c] || vs[w] <= vs[w + 1])
                continue;
            const bool middle = row == 1 && column == 1;
            Quad(region->texture, m, piece, us[c], vs[w + 1], us[c + 1], vs[w], color,
                 middle && opaqueMiddle ? &wholePiece : nullptr);
        }
    }
}

void SceneRenderer::DrawLabel(const engine::Label& label, const engine::Node& node, const engine::Matrix2D& m,
                              float alpha) {
    const float a = label.color.a * alpha;
    if (a <= 0.002F || label.text.empty()) return;
    const engine::Rect r = node.rect();
    const float scale = AxisLength(m, {1.0F, 0.0F});
    if (scale <= 0.0F) return;
    const auto index = static_cast<int>(label.alignment);
    const int column = index % 3;  // left, centre, right
    const int row = index / 3;     // top, middle, bottom

    // While the label's scale changes the block may be one laid out at another scale.
    const LabelText::Drawn drawn = labels_.Render(LookOf(label, r, column), scale, node.id());
    const TextRenderer::Block* block = drawn.block;
    if (block == nullptr) return;
    ++stats_.labels;

    const float w = static_cast<float>(block->width) / drawn.pixelsPerUnit;
    const float h = static_cast<float>(block->height) / drawn.pixelsPerUnit;
    engine::Rect placed{r.x, r.y, w, h};
    placed.x = column == 0 ? r.x : (column == 2 ? r.x + r.width - w : r.x + (r.width - w) * 0.5F);
    placed.y = row == 0 ? r.y + r.height - h : (row == 2 ? r.y : r.y + (r.height - h) * 0.5F);
    content_ = 0;  // a text block's raster has no serial: never kept in a layer's base
    Quad(block->texture, m, placed, 0.0F, 0.0F, 1.0F, 1.0F, SDL_Color{255, 255, 255, ToByte(a)});
}

}  // namespace platform::sdl
