#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "engine/Label.h"
#include "engine/Math.h"
#include "platform/sdl/LabelText.h"

// What the files of SceneRenderer share: a colour channel in bytes, lengths under a
// matrix, rectangle intersection and a label's look. Only SceneRenderer*.cpp include it.
namespace platform::sdl {

// A channel of 0..1 as a byte, rounded.
inline std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F);
}

// The length of `v` under the matrix (a side of a drawn rectangle, in surface pixels).
inline float AxisLength(const engine::Matrix2D& m, engine::Vec2 v) { return m.ApplyVector(v).Length(); }

// The overlap of two rectangles; empty (at a's corner) when they do not meet.
inline SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{};
    if (SDL_IntersectRect(&a, &b, &out) == SDL_FALSE) return SDL_Rect{a.x, a.y, 0, 0};
    return out;
}

// What a label shows, in canvas units (the wrap width is the node's).
inline TextLook LookOf(const engine::Label& label, const engine::Rect& r, int column) {
    TextLook look;
    look.text = label.text;
    look.font = label.font;
    look.fontSize = label.fontSize;
    look.color = label.color;
    look.boxWidth = label.wrap ? r.width : 0.0F;
    look.align = column;
    look.richText = label.richText;
    return look;
}

}  // namespace platform::sdl
