#pragma once

#include <array>
#include <optional>
#include <string_view>

// Colour differences as players see them: sRGB colours, the simulated colour-vision
// deficiencies (Machado, Oliveira and Fernandes 2009, full severity, in linear RGB)
// and the CIEDE2000 distance in CIELAB (D65). scripts/check-palette computes the same.
namespace ColourVision {

// An sRGB colour, channels 0 to 1.
using Rgb = std::array<double, 3>;
using Lab = std::array<double, 3>;

enum class Vision { Normal, Protan, Deutan, Tritan };
inline constexpr std::array<Vision, 4> kVisions = {Vision::Normal, Vision::Protan, Vision::Deutan,
                                                   Vision::Tritan};

// "#rrggbb" (or "#rrggbbaa", alpha ignored); none for anything else.
[[nodiscard]] std::optional<Rgb> ParseHex(std::string_view text);

// The colour as a player with that vision sees it.
[[nodiscard]] Rgb Simulate(const Rgb& colour, Vision vision);

[[nodiscard]] Lab ToLab(const Rgb& colour);

[[nodiscard]] double Ciede2000(const Lab& a, const Lab& b);

// The smallest CIEDE2000 distance between the two colours over the four visions.
[[nodiscard]] double WorstDistance(const Rgb& a, const Rgb& b);

}  // namespace ColourVision
