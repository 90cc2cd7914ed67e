#include "platform/sdl/PixelBlend.h"

#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::sdl {
namespace {

std::uint32_t Channel(std::uint32_t pixel, unsigned shift) { return (pixel >> shift) & 0xFFU; }

#if defined(__SSE2__)

// Two pixels widened to 16-bit lanes (B, G, R, A, B, G, R, A), blended: see Over.
inline __attribute__((always_inline)) __m128i BlendWide(__m128i s, __m128i d) {
    // Each pixel's alpha in all four of its lanes.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i alphaLanes = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
    // The source's alpha lane takes part as 255, so it comes out as 255 * a >> 8.
    const __m128i sw = _mm_or_si128(s, alphaLanes);
    const __m128i inverse = _mm_xor_si128(a, _mm_set1_epi16(0xFF));
    const __m128i from = _mm_srli_epi16(_mm_mullo_epi16(sw, a), 8);
    const __m128i kept = _mm_srli_epi16(_mm_mullo_epi16(d, inverse), 8);
    return _mm_add_epi16(from, kept);
}

// Four pixels: s over d, alpha 0 keeping d and alpha 255 taking s exactly.
inline __attribute__((always_inline)) __m128i Blend4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = BlendWide(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = BlendWide(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    const __m128i blended = _mm_packus_epi16(lo, hi);
    const __m128i alpha = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(0xFF));
    const __m128i mixed = _mm_andnot_si128(_mm_or_si128(clear, opaque), blended);
    return _mm_or_si128(mixed, _mm_or_si128(_mm_and_si128(clear, d), _mm_and_si128(opaque, s)));
}

// Two pixels in 16-bit lanes times the tint's lanes, (c * t + 127) / 255 exactly.
inline __attribute__((always_inline)) __m128i TintWide(__m128i s, __m128i t) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, t), _mm_set1_epi16(127));
    // floor(x / 255) for x below 65535.
    const __m128i x1 = _mm_add_epi16(x, _mm_set1_epi16(1));
    return _mm_srli_epi16(_mm_add_epi16(x1, _mm_srli_epi16(x, 8)), 8);
}

inline __attribute__((always_inline)) __m128i Tint4(__m128i s, __m128i tintWide) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(TintWide(_mm_unpacklo_epi8(s, zero), tintWide),
                            TintWide(_mm_unpackhi_epi8(s, zero), tintWide));
}

// Four pixels with each alpha multiplied by the fade (in every 32-bit lane), rounded.
inline __attribute__((always_inline)) __m128i Fade4(__m128i s, __m128i fade) {
    const __m128i alpha = _mm_srli_epi32(s, 24);
    // alpha * fade is below 65536: the low 16-bit product of each lane is the whole of it.
    const __m128i x = _mm_add_epi32(_mm_mullo_epi16(alpha, fade), _mm_set1_epi32(128));
    const __m128i faded = _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
    return _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(faded, 24));
}

#endif

// x / 255 rounded to the nearest, for x up to 255 * 255.
std::uint32_t Div255(std::uint32_t x) {
    x += 128U;
    return (x + (x >> 8U)) >> 8U;
}

}  // namespace

std::uint32_t PixelBlend::Fade(std::uint32_t pixel, std::uint8_t fade) {
    return (pixel & 0x00FFFFFFU) | (Div255((pixel >> 24U) * fade) << 24U);
}

void PixelBlend::FadedOver(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint8_t fade) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i fades = _mm_set1_epi32(fade);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = Fade4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), fades);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero)) == 0xFFFF) continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, Blend4(s, _mm_loadu_si128(out)));
    }
#endif
    for (; i < count; ++i) dst[i] = OverPixel(dst[i], Fade(src[i], fade));
}

std::uint32_t PixelBlend::OverPixel(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t a = src >> 24U;
    if (a == 0U) return dst;
    if (a == 0xFFU) return src;
    const std::uint32_t inverse = 0xFFU - a;
    // The source's alpha takes part as a channel of value 255.
    std::uint32_t out = (((0xFFU * a) >> 8U) + ((Channel(dst, 24) * inverse) >> 8U)) << 24U;
    for (const unsigned shift : {16U, 8U, 0U}) {
        out |= (((Channel(src, shift) * a) >> 8U) + ((Channel(dst, shift) * inverse) >> 8U)) << shift;
    }
    return out;
}

std::uint32_t PixelBlend::Tint(std::uint32_t pixel, std::uint32_t tint) {
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out |= ((Channel(pixel, shift) * Channel(tint, shift) + 127U) / 255U) << shift;
    }
    return out;
}

void PixelBlend::Over(std::uint32_t* dst, const std::uint32_t* src, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(0xFF);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Whole runs of clear or opaque pixels (most of a picture) skip the arithmetic.
        const __m128i alpha = _mm_srli_epi32(s, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
            _mm_storeu_si128(out, s);
            continue;
        }
        _mm_storeu_si128(out, Blend4(s, _mm_loadu_si128(out)));
    }
#endif
    for (; i < count; ++i) dst[i] = OverPixel(dst[i], src[i]);
}

void PixelBlend::TintedOver(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t tint) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i tintWide = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint)), zero);
    for (; i + 4 <= count; i += 4) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // A clear source pixel stays clear under any tint.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(raw, 24), zero)) == 0xFFFF) continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, Blend4(Tint4(raw, tintWide), _mm_loadu_si128(out)));
    }
#endif
    for (; i < count; ++i) dst[i] = OverPixel(dst[i], Tint(src[i], tint));
}

}  // namespace platform::sdl
