#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// A 2D vector in canvas units (y up) unless stated otherwise.
struct Vec2 {
    float x = 0.0F;
    float y = 0.0F;

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
    constexpr Vec2& operator+=(Vec2 b) {
        x += b.x;
        y += b.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 b) {
        x -= b.x;
        y -= b.y;
        return *this;
    }

    [[nodiscard]] float Length() const { return std::sqrt(x * x + y * y); }
    [[nodiscard]] constexpr float SqrLength() const { return x * x + y * y; }
    // Component-wise product.
    [[nodiscard]] constexpr Vec2 Scaled(Vec2 s) const { return {x * s.x, y * s.y}; }
};

// A 3D vector; the scene is 2D, z only orders nothing and is carried for completeness.
struct Vec3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0.0F) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vec3(Vec2 v, float z_ = 0.0F) : x(v.x), y(v.y), z(z_) {}

    [[nodiscard]] constexpr Vec2 xy() const { return {x, y}; }
    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;
    [[nodiscard]] float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Linear interpolation, t unclamped.
[[nodiscard]] constexpr float Lerp(float a, float b, float t) { return a + (b - a) * t; }
[[nodiscard]] constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
[[nodiscard]] constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

// An RGBA colour, each channel 0..1, not premultiplied.
struct Color {
    float r = 1.0F;
    float g = 1.0F;
    float b = 1.0F;
    float a = 1.0F;

    [[nodiscard]] static constexpr Color Rgba(float r, float g, float b, float a = 1.0F) {
        return {r, g, b, a};
    }
    // From 8-bit channels.
    [[nodiscard]] static constexpr Color Rgba8(int r, int g, int b, int a = 255) {
        return {static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F,
                static_cast<float>(b) / 255.0F, static_cast<float>(a) / 255.0F};
    }
    // "#rrggbb" or "#rrggbbaa" (the '#' is optional); none when the text is not such a colour.
    [[nodiscard]] static std::optional<Color> FromHex(std::string_view hex);
    // "#rrggbbaa", lower case.
    [[nodiscard]] std::string ToHex() const;

    [[nodiscard]] static constexpr Color White() { return {1, 1, 1, 1}; }
    [[nodiscard]] static constexpr Color Black() { return {0, 0, 0, 1}; }
    // Fully transparent black (0, 0, 0, 0).
    [[nodiscard]] static constexpr Color Clear() { return {0, 0, 0, 0}; }

    [[nodiscard]] constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    friend constexpr bool operator==(Color x, Color y) = default;
};

[[nodiscard]] constexpr Color Lerp(Color x, Color y, float t) {
    return {Lerp(x.r, y.r, t), Lerp(x.g, y.g, t), Lerp(x.b, y.b, t), Lerp(x.a, y.a, t)};
}

// An axis-aligned rectangle: (x, y) is the lower-left corner (y up).
struct Rect {
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;

    [[nodiscard]] constexpr Vec2 min() const { return {x, y}; }
    [[nodiscard]] constexpr Vec2 max() const { return {x + width, y + height}; }
    [[nodiscard]] constexpr Vec2 center() const { return {x + width * 0.5F, y + height * 0.5F}; }
    // Edges included.
    [[nodiscard]] constexpr bool Contains(Vec2 p) const {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
    friend constexpr bool operator==(Rect p, Rect q) = default;
};

// A 2D affine transform mapping (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct Matrix2D {
    float a = 1.0F;
    float b = 0.0F;
    float c = 0.0F;
    float d = 1.0F;
    float tx = 0.0F;
    float ty = 0.0F;

    [[nodiscard]] static constexpr Matrix2D Identity() { return {}; }
    [[nodiscard]] static constexpr Matrix2D Translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    [[nodiscard]] static constexpr Matrix2D Scaling(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // Counter-clockwise rotation by `degrees` (y up).
    [[nodiscard]] static Matrix2D Rotation(float degrees);
    // Translation * Rotation * Scale: scale first, then rotate, then move.
    [[nodiscard]] static Matrix2D Trs(Vec2 translation, float degrees, Vec2 scale);

    // this * other: `other` is applied first.
    [[nodiscard]] constexpr Matrix2D operator*(const Matrix2D& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    [[nodiscard]] constexpr Vec2 Apply(Vec2 p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    // Applies the linear part only (directions, sizes).
    [[nodiscard]] constexpr Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    [[nodiscard]] constexpr float Determinant() const { return a * d - b * c; }
    // The inverse; the identity when the matrix is singular (a node scaled to zero).
    [[nodiscard]] Matrix2D Inverse() const;
    [[nodiscard]] constexpr Vec2 Translation() const { return {tx, ty}; }
    // Rotation of the x axis in degrees, (-180, 180].
    [[nodiscard]] float RotationDegrees() const;
    // The lowest and highest corner of the axis-aligned box around `r` transformed.
    [[nodiscard]] std::pair<Vec2, Vec2> BoundsOf(const Rect& r) const;
};

}  // namespace engine
