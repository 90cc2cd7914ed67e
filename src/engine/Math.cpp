/*
 * Turns colours into hex text and back, and builds, inverts and measures 2D affine transforms.
 * Parsing reads digit pairs into 0..255 values and leaves the scaling to Rgba8; printing clamps
 * and rounds each float channel first. In the matrices (a, b) is the image of the x axis and (c,
 * d) that of the y axis, which is why scaling x touches a and b.
 */
#include "engine/Math.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Out-of-range channels are clamped, and halves round away from zero: 0.5 gives 127.5, then 128.
int ToByte(float channel) {
    const float clamped = channel < 0.0F ? 0.0F : (channel > 1.0F ? 1.0F : channel);
    return static_cast<int>(std::lround(clamped * 255.0F));
}
}  // namespace

std::optional<Color> Color::FromHex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') {
        hex.remove_prefix(1);
    }
    if (hex.size() != 6 && hex.size() != 8) {
        return std::nullopt;
    }
    // Alpha starts at 255, so a six-digit colour comes out opaque.
    int bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        const int hi = HexDigit(hex[2 * i]);
        const int lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes[i] = hi * 16 + lo;
    }
    return Rgba8(bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string Color::ToHex() const {
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", ToByte(r), ToByte(g), ToByte(b), ToByte(a));
}

Matrix2D Matrix2D::Rotation(float degrees) {
    const double rad = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    const auto cs = static_cast<float>(std::cos(rad));
    const auto sn = static_cast<float>(std::sin(rad));
    return {cs, sn, -sn, cs, 0.0F, 0.0F};
}

Matrix2D Matrix2D::Trs(Vec2 translation, float degrees, Vec2 scale) {
    Matrix2D m = degrees == 0.0F ? Matrix2D{} : Rotation(degrees);
    m.a *= scale.x;
    m.b *= scale.x;
    m.c *= scale.y;
    m.d *= scale.y;
    m.tx = translation.x;
    m.ty = translation.y;
    return m;
}

Matrix2D Matrix2D::Inverse() const {
    const float det = Determinant();
    if (det == 0.0F || !std::isfinite(det)) {
        return Identity();
    }
    const float inv = 1.0F / det;
    Matrix2D r{d * inv, -b * inv, -c * inv, a * inv, 0.0F, 0.0F};
    // Undoes the move through the inverted linear part: for scale 2 and tx 10, r.a is 0.5 and r.tx
    // is -5, so 10 maps back to 0.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

float Matrix2D::RotationDegrees() const {
    return static_cast<float>(std::atan2(static_cast<double>(b), static_cast<double>(a)) * 180.0 /
                              std::numbers::pi);
}

std::pair<Vec2, Vec2> Matrix2D::BoundsOf(const Rect& r) const {
    // All four corners are needed, since a rotation can make any of them extreme: the unit square
    // turned 45 degrees has its upper-left corner leftmost.
    const Vec2 corners[4] = {Apply(r.min()), Apply({r.x + r.width, r.y}), Apply(r.max()),
                             Apply({r.x, r.y + r.height})};
    Vec2 lo = corners[0];
    Vec2 hi = corners[0];
    for (const Vec2& p : corners) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo, hi};
}

}  // namespace engine
