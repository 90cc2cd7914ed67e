/*
 * Computes how different two colours look under normal vision and three simulated deficiencies.
 * For each vision, WorstDistance passes both colours through Simulate and ToLab, compares them
 * with Ciede2000 and keeps the smallest result. Rgb values are gamma-encoded, while the matrices
 * work on linear light, so Simulate and ToLab each decode first. Rgb and Lab are the same array
 * type, so the compiler will not notice if one is passed for the other. The functions keep no
 * state.
 */
#include "ColourVision.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ColourVision {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// In all three matrices each row sums to 1 up to rounding, so greys come out unchanged. Rows
// multiply linear red, green and blue.
constexpr Matrix kProtan = {{{0.152286, 1.052583, -0.204868},
                             {0.114503, 0.786281, 0.099216},
                             {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeutan = {{{0.367322, 0.860646, -0.227968},
                             {0.280085, 0.672501, 0.047413},
                             {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritan = {{{1.255528, -0.076749, -0.178779},
                             {-0.078411, 0.930809, 0.147602},
                             {0.004733, 0.691367, 0.303900}}};

// The sRGB decoding curve: an encoded 0.5 is only about 0.214 in linear light.
double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double ToGamma(double c) {
    // The matrices can leave the range: pure red under kProtan gives blue -0.003882, which becomes
    // 0 here.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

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

}  // namespace

std::optional<Rgb> ParseHex(std::string_view text) {
    // The empty test must come first, since text[0] is read right after it.
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) {
        return std::nullopt;
    }
    Rgb rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Channel i takes characters 1 + 2i and 2 + 2i. In "#80ff00" red is 8 * 16 + 0 = 128,
        // stored as 128 / 255, about 0.502.
        const int hi = HexDigit(text[1 + 2 * i]);
        const int lo = HexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        rgb[i] = (hi * 16 + lo) / 255.0;
    }
    // The alpha value is dropped, but its digits must still be hexadecimal, so "#112233zz" gives
    // none.
    if (text.size() == 9 && (HexDigit(text[7]) < 0 || HexDigit(text[8]) < 0)) {
        return std::nullopt;
    }
    return rgb;
}

Rgb Simulate(const Rgb& colour, Vision vision) {
    // Normal vision must leave here, because the matrix choice below treats whatever is not Protan
    // or Deutan as Tritan.
    if (vision == Vision::Normal) {
        return colour;
    }
    const Matrix& m = vision == Vision::Protan ? kProtan : vision == Vision::Deutan ? kDeutan : kTritan;
    const Rgb lin = {ToLinear(colour[0]), ToLinear(colour[1]), ToLinear(colour[2])};
    Rgb out{};
    for (std::size_t r = 0; r < 3; ++r) {
        out[r] = ToGamma(m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2]);
    }
    return out;
}

Lab ToLab(const Rgb& colour) {
    const double r = ToLinear(colour[0]);
    const double g = ToLinear(colour[1]);
    const double b = ToLinear(colour[2]);
    // Dividing x and z by the D65 white point (y needs no divisor) brings white to 1, 1, 1 and so
    // to L 100 with a and b at 0.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // Cube root with a straight part near black; both give 6/29 at the threshold, so there is no
    // jump.
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    const double fx = f(x);
    const double fy = f(y);
    const double fz = f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double Ciede2000(const Lab& lab1, const Lab& lab2) {
    const auto [l1, a1, b1] = lab1;
    const auto [l2, a2, b2] = lab2;
    const double pow25 = std::pow(25.0, 7.0);
    const double cbar = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    // Stretches a for weak colours: g is 0.5 at zero chroma and nears 0 for vivid ones. The pow25
    // term also keeps the division defined for two greys.
    const double g = 0.5 * (1 - std::sqrt(std::pow(cbar, 7.0) / (std::pow(cbar, 7.0) + pow25)));
    const double a1p = (1 + g) * a1;
    const double a2p = (1 + g) * a2;
    const double c1p = std::hypot(a1p, b1);
    const double c2p = std::hypot(a2p, b2);
    auto hue = [](double b, double a) {
        const double h = std::fmod(Degrees(std::atan2(b, a)), 360.0);
        return h < 0 ? h + 360.0 : h;
    };
    const double h1p = hue(b1, a1p);
    const double h2p = hue(b2, a2p);
    const double dlp = l2 - l1;
    const double dcp = c2p - c1p;
    double dhp = 0;
    // A grey has no meaningful hue, so the difference stays 0. Otherwise the shorter way round is
    // taken: from 350 to 10 gives -340, corrected to 20.
    if (c1p * c2p != 0) {
        dhp = h2p - h1p;
        if (dhp > 180) {
            dhp -= 360;
        } else if (dhp < -180) {
            dhp += 360;
        }
    }
    const double dHp = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dhp / 2));
    const double lbarp = (l1 + l2) / 2;
    const double cbarp = (c1p + c2p) / 2;
    double hbarp = h1p + h2p;
    if (c1p * c2p != 0) {
        // Averages across the 0 degree seam where needed: 300 and 20 give (320 + 360) / 2 = 340,
        // not 160.
        if (std::abs(h1p - h2p) <= 180) {
            hbarp = (h1p + h2p) / 2;
        } else if (h1p + h2p < 360) {
            hbarp = (h1p + h2p + 360) / 2;
        } else {
            hbarp = (h1p + h2p - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos(Radians(hbarp - 30)) + 0.24 * std::cos(Radians(2 * hbarp)) +
                     0.32 * std::cos(Radians(3 * hbarp + 6)) - 0.20 * std::cos(Radians(4 * hbarp - 63));
    const double dtheta = 30 * std::exp(-std::pow((hbarp - 275) / 25, 2.0));
    const double rc = 2 * std::sqrt(std::pow(cbarp, 7.0) / (std::pow(cbarp, 7.0) + pow25));
    // Lightness differences count fully around L 50 and less towards the ends: at a mean of 100
    // the divisor is about 1.75.
    const double sl = 1 + 0.015 * std::pow(lbarp - 50, 2.0) / std::sqrt(20 + std::pow(lbarp - 50, 2.0));
    const double sc = 1 + 0.045 * cbarp;
    const double sh = 1 + 0.015 * cbarp * t;
    // Couples chroma and hue differences for blues; dtheta peaks at 30 for a mean hue of 275 and
    // fades quickly on either side.
    const double rt = -std::sin(Radians(2 * dtheta)) * rc;
    return std::sqrt(std::pow(dlp / sl, 2.0) + std::pow(dcp / sc, 2.0) + std::pow(dHp / sh, 2.0) +
                     rt * (dcp / sc) * (dHp / sh));
}

double WorstDistance(const Rgb& a, const Rgb& b) {
    // A starting value that the first vision replaces. A pair at 40 under normal vision but 6
    // under Deutan scores 6.
    double worst = 1e9;
    for (Vision vision : kVisions) {
        worst = std::min(worst, Ciede2000(ToLab(Simulate(a, vision)), ToLab(Simulate(b, vision))));
    }
    return worst;
}

}  // namespace ColourVision
