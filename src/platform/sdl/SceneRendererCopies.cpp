// The copies themselves: texture copies (plain, opaque, rimmed, turned), fills, and
// geometry batches for skewed quads and fans.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sdl/SceneDrawing.h"
#include "platform/sdl/SceneRenderer.h"

namespace platform::sdl {

// Sends quads and fans to SDL by two routes: copies and fills issued at once, and triangles
// gathered in vertices_ and indices_ until Flush. Quad flushes the waiting triangles before its
// own copy, which keeps the drawing order across both routes. While a layer's base is recorded,
// Quad and SetClip only store commands, and SettleBase later replays them through the same
// methods. Inside a layer, some copies are parked in tail_ to be blended in memory, so whatever
// SDL draws next has to call DrawTailBySdl first.
void SceneRenderer::Use(SDL_Texture* texture) {
    // The limit is tested before vertices are added, so a batch may end slightly above it: a fan
    // adds at most 7.
    if (texture != batchTexture_ || vertices_.size() > 60000) {
        Flush();
        batchTexture_ = texture;
    }
    // Kept apart from batchTexture_ because Quad's direct copies set it too: triangles that follow
    // a copy of the same texture are no switch.
    if (texture != lastTexture_) {
        ++stats_.batches;
        lastTexture_ = texture;
    }
}

void SceneRenderer::Quad(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float u0,
                         float v0, float u1, float v1, SDL_Color color, const SDL_Rect* opaque,
                         SpriteAtlas::Pixels pixels) {
    // Noted even when the quad is only recorded, since EndBasePart hands layerDrawn_ on before
    // anything is drawn. The replay adds the same box again, which changes nothing.
    if (inLayer_) NoteLayerDrawing(m, r);
    if (recordingBase_) {
        // A fill is fully described by its command; a textured quad also needs the serial of its
        // raster, as the texture pointer alone does not tell what the region holds.
        if (texture == nullptr || content_ != 0) {
            LayerBase::Command command;
            command.texture = texture;
            command.content = texture != nullptr ? content_ : 0;
            command.m = m;
            command.r = r;
            command.u0 = u0;
            command.v0 = v0;
            command.u1 = u1;
            command.v1 = v1;
            command.color = color;
            command.hasOpaque = opaque != nullptr;
            // Copied by value: the caller's rectangle may be gone by the time the command is
            // replayed.
            if (opaque != nullptr) command.opaque = *opaque;
            command.pixels = pixels;
            layerBase_.Add(command);
            return;
        }
        SettleBase();  // contents not known by serial: what came before is drawn first
    }
    ++stats_.quads;
    const engine::Vec2 tl = m.Apply({r.x, r.y + r.height});
    const engine::Vec2 br = m.Apply({r.x + r.width, r.y});
    const bool axisAligned = std::abs(m.b) < 1e-4F && std::abs(m.c) < 1e-4F;
    const engine::Vec2 xAxis = m.ApplyVector({r.width, 0.0F});
    const engine::Vec2 yAxis = m.ApplyVector({0.0F, r.height});
    // The sides' dot product against their lengths, so the test does not depend on size. Sides
    // (100, 0) and (10, -50) give 1000 against about 5.1: skewed. A side of zero length gives 0 >
    // 0 and counts as not skewed.
    const bool skewed =
        std::abs(xAxis.x * yAxis.x + xAxis.y * yAxis.y) > 1e-3F * xAxis.Length() * yAxis.Length();
    if (skewed) {
        QueueGeometry(texture, m, r, u0, v0, u1, v1, color);
        return;
    }
    // A fill has no raster to park, so the parked copies under it go out now. A textured quad
    // waits with this until it is known whether it joins them.
    if (texture == nullptr) DrawTailBySdl();
    Flush();
    if (texture != lastTexture_) {
        ++stats_.batches;
        lastTexture_ = texture;
    }
    if (texture == nullptr) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
        if (axisAligned) {
            const SDL_FRect dst{std::min(tl.x, br.x), std::min(tl.y, br.y), std::abs(br.x - tl.x),
                                std::abs(br.y - tl.y)};
            // A large see-through rectangle (a popup's dimming): the software renderer
            // blends an opaque picture by one alpha for the whole copy about three times
            // faster than it fills with blending.
            if (software && color.a < 255 && dst.w * dst.h >= kSolidMinPixels) {
                // The alpha is not part of the kept texture, so a fading rectangle of one size and
                // colour reuses it at every step. The size is cut to whole pixels and the copy
                // stretched over dst; without a texture the plain fill below takes over.
                if (SDL_Texture* solid = Solid(static_cast<int>(dst.w), static_cast<int>(dst.h), color)) {
                    SDL_SetTextureAlphaMod(solid, color.a);
                    SDL_RenderCopyF(renderer_, solid, nullptr, &dst);
                    return;
                }
            }
            SDL_RenderFillRectF(renderer_, &dst);
        } else {
            QueueGeometry(texture, m, r, u0, v0, u1, v1, color);
        }
        return;
    }
    int tw = 0;
    int th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    // Rounded, not cut: a product such as 63.9999 has to give texel 64.
    SDL_Rect src{static_cast<int>(std::lround(u0 * static_cast<float>(tw))),
                 static_cast<int>(std::lround(v0 * static_cast<float>(th))),
                 static_cast<int>(std::lround((u1 - u0) * static_cast<float>(tw))),
                 static_cast<int>(std::lround((v1 - v0) * static_cast<float>(th)))};
    float w = xAxis.Length();
    float h = yAxis.Length();
    // Rasters are made at the drawn size; drawing them pixel for pixel keeps them sharp
    // and lets the software renderer blit without scaling.
    if (std::abs(w - static_cast<float>(src.w)) <= 2.0F && std::abs(h - static_cast<float>(src.h)) <= 2.0F) {
        // Both sides have to be within two pixels: 120.7 x 64.2 drawn from a 121 x 65 region
        // becomes 121 x 65.
        w = static_cast<float>(src.w);
        h = static_cast<float>(src.h);
    }
    // The middle stays where it was when the size was snapped, so the difference is shared by
    // opposite edges.
    const engine::Vec2 centre = (tl + br) * 0.5F;
    SDL_FRect dst{centre.x - w * 0.5F, centre.y - h * 0.5F, w, h};
    if (axisAligned) {
        // Whole pixels keep a one-to-one copy from falling between them: centre 100 with width 121
        // gives 39.5, drawn at 40.
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
    }
    // Canvas y is up and the surface's down, so an unmirrored node has a negative
    // determinant in surface pixels.
    const bool mirrored = m.Determinant() > 0.0F;
    // Exactly 0 or 180 when aligned, so that the comparison with 0.0 below holds despite tiny
    // matrix errors. A node mirrored left to right has x pointing left and a positive determinant:
    // half a turn plus a vertical flip gives that mirror image.
    const double angle = axisAligned ? (xAxis.x < 0.0F ? 180.0 : 0.0)
                                     : std::atan2(xAxis.y, xAxis.x) * 180.0 / 3.14159265358979;
    const bool exact = dst.w == static_cast<float>(src.w) && dst.h == static_cast<float>(src.h);
    const bool upright = angle == 0.0 && !mirrored;
    bool allOpaque =
        opaque != nullptr && opaque->x == 0 && opaque->y == 0 && opaque->w >= src.w && opaque->h >= src.h;
    // Parked only if blending needs no scaling, turning or slicing: the whole raster, pixel for
    // pixel. drawNow_ stops a copy replayed by DrawTailBySdl from being parked again.
    if (pixels.surface != nullptr && tailOpen_ && !drawNow_ && upright && exact && axisAligned &&
        pixels.surface->w == src.w && pixels.surface->h == src.h) {
        // Left for the layer's pixels once they are read back (BlendTail).
        LayerBase::Command command;
        command.texture = texture;
        command.m = m;
        command.r = r;
        command.u0 = u0;
        command.v0 = v0;
        command.u1 = u1;
        command.v1 = v1;
        command.color = color;
        command.hasOpaque = opaque != nullptr;
        if (opaque != nullptr) command.opaque = *opaque;
        command.pixels = pixels;
        // The clip goes with the copy because SetClip may change layerClip_ before the tail is
        // blended. The position is already rounded, so the casts lose nothing.
        tail_.push_back(TailCopy{command, static_cast<int>(dst.x), static_cast<int>(dst.y), layerClip_});
        return;
    }
    // Has to precede the colour calls below: the replay runs Quad itself and may leave another
    // tint on this same texture.
    DrawTailBySdl();
    if (pixels.surface != nullptr &&
        !(color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255)) {
        // Drawn by SDL after all: the tint baked for this frame, as DrawImage bakes a
        // fade, and blended whole (an opaque pixel blends to itself).
        if (const SpriteAtlas::Region* baked = atlas_.TintForThisFrame(pixels.surface, color)) {
            // The tint is in the baked pixels now, so a colour other than white would apply it
            // twice, and `opaque` described the untinted raster. If no region was baked, the
            // original is copied with the tint as modulation.
            texture = baked->texture;
            src = baked->rect;
            color = SDL_Color{255, 255, 255, 255};
            opaque = nullptr;
            allOpaque = false;
        }
    }
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    if (upright && allOpaque && color.a == 255) {
        // An opaque picture at full strength hides what is under it: copied, not blended
        // (a fading one blends like any other).
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_RenderCopyF(renderer_, texture, &src, &dst);
        // The blend mode stays with the texture, and other copies from it count on blending.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    } else if (upright && exact && opaque != nullptr && opaque->w > 0 && color.r == 255 && color.g == 255 &&
               color.b == 255 && color.a == 255) {
        // A big panel: its opaque middle is a plain copy, only the rim is blended.
        const SDL_Rect& o = *opaque;
        const auto ox = static_cast<float>(o.x);
        const auto oy = static_cast<float>(o.y);
        const auto ow = static_cast<float>(o.w);
        const auto oh = static_cast<float>(o.h);
        // `opaque` counts from the region's corner, not the texture's. Its offsets serve as
        // surface pixels too, which is why this branch requires an exact copy.
        const SDL_Rect inner{src.x + o.x, src.y + o.y, o.w, o.h};
        const SDL_FRect innerDst{dst.x + ox, dst.y + oy, ow, oh};
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_RenderCopyF(renderer_, texture, &inner, &innerDst);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        const int bottom = o.y + o.h;
        const int right = o.x + o.w;
        // The strips do not overlap, so no pixel is blended twice. A 200 x 100 raster with opaque
        // {8, 6, 184, 88} gives 200 x 6 above and below, and 8 x 88 left and right.
        const SDL_Rect rims[4] = {{0, 0, src.w, o.y},
                                  {0, bottom, src.w, src.h - bottom},
                                  {0, o.y, o.x, o.h},
                                  {right, o.y, src.w - right, o.h}};
        for (const SDL_Rect& rim : rims) {
            if (rim.w <= 0 || rim.h <= 0) continue;
            const SDL_Rect part{src.x + rim.x, src.y + rim.y, rim.w, rim.h};
            const SDL_FRect partDst{dst.x + static_cast<float>(rim.x), dst.y + static_cast<float>(rim.y),
                                    static_cast<float>(rim.w), static_cast<float>(rim.h)};
            SDL_RenderCopyF(renderer_, texture, &part, &partDst);
        }
    } else if (upright) {
        SDL_RenderCopyF(renderer_, texture, &src, &dst);
    } else {
        // dst is the unturned rectangle; with a null centre SDL turns it about its middle, the
        // point computed above.
        SDL_RenderCopyExF(renderer_, texture, &src, &dst, angle, nullptr,
                          mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    }
}

SDL_Texture* SceneRenderer::Solid(int w, int h, SDL_Color color) {
    // A thin rectangle can pass the caller's area test and still have a side cut to 0: 8192 x 0.5
    // pixels. The caller then fills it instead.
    if (w <= 0 || h <= 0) return nullptr;
    const Uint32 rgb = (Uint32{color.r} << 16U) | (Uint32{color.g} << 8U) | Uint32{color.b};
    for (SolidFill& fill : solids_) {
        if (fill.w == w && fill.h == h && fill.rgb == rgb) {
            fill.used = frame_;
            return fill.texture;
        }
    }
    // Without an alpha channel, so SDL blends it by the copy's alpha alone.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture == nullptr) return nullptr;
    const std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), rgb);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (solids_.size() >= kSolidFills) {
        // The entry unused for longest makes room, and only once the new texture exists, so a
        // failed creation leaves the kept ones alone.
        auto oldest =
            std::min_element(solids_.begin(), solids_.end(),
                             [](const SolidFill& a, const SolidFill& b) { return a.used < b.used; });
        SDL_DestroyTexture(oldest->texture);
        solids_.erase(oldest);
    }
    solids_.push_back(SolidFill{w, h, rgb, texture, frame_});
    return texture;
}

void SceneRenderer::QueueGeometry(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r,
                                  float u0, float v0, float u1, float v1, SDL_Color color) {
    if (inLayer_) NoteLayerDrawing(m, r);
    // Before the vertices are added: the replay flushes, and would otherwise send this quad out
    // beneath copies that belong under it.
    DrawTailBySdl();
    Use(texture);
    // Read after Use, which may have emptied the list.
    const auto base = static_cast<int>(vertices_.size());
    // Local y is up, texture v is down: the top edge (y + height) takes v0.
    const engine::Vec2 bl = m.Apply({r.x, r.y});
    const engine::Vec2 br = m.Apply({r.x + r.width, r.y});
    const engine::Vec2 tr = m.Apply({r.x + r.width, r.y + r.height});
    const engine::Vec2 tl = m.Apply({r.x, r.y + r.height});
    vertices_.push_back(SDL_Vertex{{tl.x, tl.y}, color, {u0, v0}});
    vertices_.push_back(SDL_Vertex{{tr.x, tr.y}, color, {u1, v0}});
    vertices_.push_back(SDL_Vertex{{br.x, br.y}, color, {u1, v1}});
    vertices_.push_back(SDL_Vertex{{bl.x, bl.y}, color, {u0, v1}});
    // Two triangles sharing the diagonal from top left to bottom right; with base 8 the indices
    // are 8, 9, 10 and 8, 10, 11.
    for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
}

void SceneRenderer::Radial(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float fill,
                           float u0, float v0, float u1, float v1, SDL_Color color) {
    if (recordingBase_) SettleBase();  // a fan is not recorded: what came before is drawn first
    // A fan from the centre, clockwise from the top, through the corners it passes.
    if (inLayer_) NoteLayerDrawing(m, r);
    DrawTailBySdl();
    Use(texture);
    auto point = [&](float degrees) {
        const float rad = degrees * 3.14159265F / 180.0F;
        const float sx = std::sin(rad);
        const float sy = std::cos(rad);
        // Stretches the direction until its larger component is 0.5, which puts the point on the
        // square's edge: 45 degrees gives (1, 1), 90 degrees (1, 0.5).
        const float t = 0.5F / std::max(std::abs(sx), std::abs(sy));
        return engine::Vec2{0.5F + sx * t, 0.5F + sy * t};  // unit square, y up
    };
    auto vertex = [&](engine::Vec2 unit) {
        const engine::Vec2 local{r.x + unit.x * r.width, r.y + unit.y * r.height};
        const engine::Vec2 p = m.Apply(local);
        return SDL_Vertex{{p.x, p.y}, color, {u0 + (u1 - u0) * unit.x, v1 - (v1 - v0) * unit.y}};
    };
    const float end = fill * 360.0F;
    std::vector<float> angles{0.0F};
    // Corners make the fan follow the rectangle's outline instead of cutting across it. A fill of
    // 0.5 ends at 180 and gives 0, 45, 135, 180: three triangles. A fill of 0 gives 0 twice, a
    // triangle without area.
    for (float corner : {45.0F, 135.0F, 225.0F, 315.0F}) {
        if (corner < end) angles.push_back(corner);
    }
    angles.push_back(end);
    ++stats_.quads;
    const auto centre = static_cast<int>(vertices_.size());
    vertices_.push_back(vertex({0.5F, 0.5F}));
    for (std::size_t i = 0; i < angles.size(); ++i) vertices_.push_back(vertex(point(angles[i])));
    // Each triangle joins the centre to two neighbouring edge points, so the last point starts
    // none.
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        indices_.push_back(centre);
        indices_.push_back(centre + 1 + static_cast<int>(i));
        indices_.push_back(centre + 2 + static_cast<int>(i));
    }
}

void SceneRenderer::Flush() {
    if (indices_.empty()) return;
    if (batchTexture_ != nullptr) {
        // The vertices carry their own colours; a tint left on the texture by an earlier copy
        // would multiply into them.
        SDL_SetTextureColorMod(batchTexture_, 255, 255, 255);
        SDL_SetTextureAlphaMod(batchTexture_, 255);
    }
    SDL_RenderGeometry(renderer_, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
}

void SceneRenderer::SetClip(const SDL_Rect& clip) {
    // Stored in sequence with the quads, so each is replayed under the clip it was recorded with.
    if (recordingBase_) {
        LayerBase::Command command;
        command.kind = LayerBase::Command::Kind::Clip;
        command.clip = clip;
        layerBase_.Add(command);
        return;
    }
    // Waiting triangles belong to the old clip. Parked copies can stay, as each holds its own.
    Flush();
    if (inLayer_) layerClip_ = clip;
    SDL_RenderSetClipRect(renderer_, &clip);
}

}  // namespace platform::sdl
