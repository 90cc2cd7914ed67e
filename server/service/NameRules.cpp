/*
 * Decides whether a nickname may be used, working on code points instead of bytes. Check decodes
 * the bytes, trims the ends, then tests length and forbidden characters while it encodes the name
 * again. A second, folded copy is built only to judge how the name looks; it is never returned.
 * The first rule broken decides the reason given.
 */
#include "service/NameRules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> points;
    std::size_t i = 0;
    // Each round reads one character: the first byte gives its length and top bits, and each
    // following byte adds six bits. E2 82 AC starts with 2, becomes 0x82, then 0x20AC. The minimum
    // is the smallest point that needs that length.
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        if (b0 < 0x80) {
            length = 1;
            point = b0;
        } else if ((b0 & 0xe0) == 0xc0) {
            length = 2;
            point = b0 & 0x1f;
            minimum = 0x80;
        } else if ((b0 & 0xf0) == 0xe0) {
            length = 3;
            point = b0 & 0x0f;
            minimum = 0x800;
        } else if ((b0 & 0xf8) == 0xf0) {
            length = 4;
            point = b0 & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // Checked before the following bytes are read, as a text cut off inside a character would
        // otherwise be read past its end.
        if (i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xc0) != 0x80) return std::nullopt;
            point = (point << 6) | (b & 0x3f);
        }
        // Refuses a character written longer than it needs: C0 80 decodes to 0, below the two-byte
        // minimum 0x80. Without this, one character would have several spellings.
        if (length > 1 && point < minimum) return std::nullopt;
        if (point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return std::nullopt;
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// Used for trimming only, so spaces inside a name stay.
bool IsSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000 || c == 0xfeff;
}

// Overlaps IsSpace on purpose of order: a tab or line separator at either end has been trimmed
// before this test, while one inside the name is refused.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; }

// Marks that reorder the text around them (LRM, RLM, ALM, embeddings, overrides,
// isolates): a name could make the text after it on a line run backwards.
bool IsDirectionControl(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL) != 0; }

// The name as a reader sees it: compatibility forms folded (full-width "Ｇ＊" is "G*",
// styled letters are plain ones) and characters that show nothing dropped (zero-width
// spaces and joiners, soft hyphens, variation selectors). Rules about what a name looks
// like apply to this text.
std::u32string Normalised(const std::vector<char32_t>& points, std::size_t first, std::size_t last) {
    icu::UnicodeString text;
    for (std::size_t i = first; i < last; ++i) text.append(static_cast<UChar32>(points[i]));
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(error);
    // If ICU cannot supply the normalizer or fails to fold, the unfolded text is judged instead,
    // and invisible characters are still dropped.
    icu::UnicodeString folded = U_SUCCESS(error) ? nfkc->normalize(text, error) : text;
    if (U_FAILURE(error)) folded = text;
    std::u32string out;
    // Steps by code point, because a character above U+FFFF takes two UTF-16 units in the ICU
    // string.
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
        const UChar32 c = folded.char32At(i);
        if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// The reverse of DecodeUtf8, and correct only for points that it accepts: U+20AC becomes E2 82 AC.
// The lead byte carries the length mark and the top bits, each later byte six more.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

}  // namespace

std::variant<std::string, NameRules::Refusal> NameRules::Check(std::string_view raw) {
    const auto decoded = DecodeUtf8(raw);
    if (!decoded) return Refusal{"name is not valid UTF-8"};
    const auto& points = *decoded;
    // The name is the half-open range from first to last. If it is all white space the two meet,
    // and the length is 0.
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && IsSpace(points[first])) ++first;
    while (last > first && IsSpace(points[last - 1])) --last;
    const std::size_t length = last - first;
    if (length == 0) return Refusal{"name is empty"};
    // Counts code points as written, before folding. At up to four bytes each, an accepted name
    // can take 80 bytes.
    if (length > 20) return Refusal{"name is longer than 20 characters"};
    std::string name;
    for (std::size_t i = first; i < last; ++i) {
        if (IsControl(points[i])) return Refusal{"name contains a control character"};
        if (IsDirectionControl(points[i])) return Refusal{"name contains a text-direction control character"};
        AppendUtf8(name, points[i]);
    }
    // Trimmed again because dropping invisible characters can bring a space to the front: U+200B,
    // a space and "G*1" passes the first trim untouched, yet is seen as "G*1" and refused below.
    std::u32string seen = Normalised(points, first, last);
    while (!seen.empty() && IsSpace(seen.front())) seen.erase(seen.begin());
    while (!seen.empty() && IsSpace(seen.back())) seen.pop_back();
    if (seen.empty()) return Refusal{"name is empty"};
    if (seen.rfind(U"G*", 0) == 0) return Refusal{"names beginning with \"G*\" are reserved"};
    return name;
}
