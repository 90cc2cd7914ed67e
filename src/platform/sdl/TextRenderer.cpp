/*
 * Turns text requests into textures and keeps them in a cache looked up by a hash of the request.
 * On a miss, Render runs Layout, which picks a font for each character and wraps words into lines,
 * and then Draw, which paints those lines onto one surface that becomes the texture. Hits are
 * stamped with the frame counter; EndFrame advances it, drops entries left unused too long, and
 * then goes oldest first while the byte count is over budget. Blocks handed out point into the
 * cache, so they are good only until EndFrame or Clear drops their entry. Fonts stay open until
 * destruction.
 */
#include "platform/sdl/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/Log.h"
#include "engine/RichText.h"
#include "platform/ResourceStore.h"

namespace platform::sdl {
namespace {

constexpr const char* kDefaultFont = "Fonts/DejaVuSans";

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F); }

SDL_Color ToSdl(const engine::Color& c) {
    return SDL_Color{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

// Only narrows the search: callers still compare the whole request, so a collision costs one more
// comparison. Alpha is not mixed in; Layout draws the request's own colour at alpha 1 anyway.
std::size_t HashOf(const TextRequest& r) {
    std::size_t h = std::hash<std::string>{}(r.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6U) + (h >> 2U); };
    mix(std::hash<std::string>{}(r.font));
    mix(std::hash<float>{}(r.pixelSize));
    mix(std::hash<float>{}(r.pixelsPerUnit));
    // The shifts keep equal channels from cancelling out, as they would in a plain XOR.
    mix(std::hash<float>{}(r.color.r) ^ (std::hash<float>{}(r.color.g) << 1U) ^
        (std::hash<float>{}(r.color.b) << 2U));
    mix(static_cast<std::size_t>(r.boxWidth) * 31U + static_cast<std::size_t>(r.align) * 7U +
        (r.richText ? 1U : 0U));
    return h;
}

// Decodes one UTF-8 code point at text[i], advancing i; invalid bytes give U+FFFD.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t cp = lead;
    // The lead byte gives the number of continuation bytes and the top bits. For C3 A9, extra is 1
    // and cp starts as 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xF0U && lead < 0xF8U) {
        extra = 3;
        cp = lead & 0x07U;
    } else if (lead >= 0xE0U) {
        extra = 2;
        cp = lead & 0x0FU;
    } else if (lead >= 0xC0U) {
        extra = 1;
        cp = lead & 0x1FU;
    } else if (lead >= 0x80U) {
        // A stray continuation byte is consumed alone, so callers looping on i always move
        // forward.
        ++i;
        return 0xFFFDU;
    }
    ++i;
    for (int k = 0; k < extra; ++k) {
        // On a cut-off sequence i stays at the byte that did not fit, which the next call reads as
        // a new lead byte.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) return 0xFFFDU;
        cp = (cp << 6U) | (static_cast<unsigned char>(text[i]) & 0x3FU);
        ++i;
    }
    return cp;
}

// Width of the text set as one string in this font; a failed measurement counts as 0.
int TextWidth(TTF_Font* font, const std::string& text) {
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Light hinting snaps the glyphs to the pixel grid vertically only: horizontal advances
// keep the font's own widths, so text at twice the size measures twice as wide. The
// default (full) hinting rounds every advance at each size, and a line measured at 1x
// then differs from half its 2x width by a few percent either way, enough to wrap a line
// at one scale that fits at the other.
void UseScalableHinting(TTF_Font* font) { TTF_SetFontHinting(font, TTF_HINTING_LIGHT); }

// Copies `src` onto `dst` at (x, y), keeping the more opaque pixel where glyph boxes
// overlap; dst starts fully transparent, so ordinary blending would darken the edges.
void BlitMax(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    for (int row = 0; row < src->h; ++row) {
        const int dy = y + row;
        if (dy < 0 || dy >= dst->h) continue;
        // Rows are stepped by pitch, which may exceed width * 4. Both surfaces must be RGBA32,
        // whose bytes are in R, G, B, A order in memory, so sp[3] below is the alpha.
        const auto* s = reinterpret_cast<const std::uint8_t*>(src->pixels) + row * src->pitch;
        auto* d = reinterpret_cast<std::uint8_t*>(dst->pixels) + dy * dst->pitch;
        for (int col = 0; col < src->w; ++col) {
            const int dx = x + col;
            if (dx < 0 || dx >= dst->w) continue;
            const std::uint8_t* sp = s + col * 4;
            std::uint8_t* dp = d + dx * 4;
            if (sp[3] > dp[3]) std::copy(sp, sp + 4, dp);
        }
    }
}

}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer, ResourceStore& resources,
                           std::vector<std::string> fallbacks, std::size_t byteBudget)
    : renderer_(renderer), resources_(resources), fallbacks_(std::move(fallbacks)), byteBudget_(byteBudget) {
    // TTF_Init counts its calls, so it is skipped when SDL_ttf is already running.
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        engine::LogError("Text not drawn: SDL_ttf failed: {}", TTF_GetError());
}

// The renderer must still exist here, since the cached textures are destroyed through it. Fonts
// that failed to open are stored as null and skipped.
TextRenderer::~TextRenderer() {
    Clear();
    for (auto& [key, font] : fonts_) {
        if (font != nullptr) TTF_CloseFont(font);
    }
}

// Invalidates every Block pointer handed out so far; open fonts and loaded font files are kept.
void TextRenderer::Clear() {
    for (auto& [hash, cached] : cache_) Drop(cached);
    cache_.clear();
}

// Frees the texture and takes back exactly the bytes Render added for it. The cache entry itself
// stays, so the caller must erase it. Entries without a texture were never counted.
void TextRenderer::Drop(const Cached& cached) {
    if (cached.block.texture == nullptr) return;
    SDL_DestroyTexture(cached.block.texture);
    bytes_ -= static_cast<std::size_t>(cached.block.width) * static_cast<std::size_t>(cached.block.height) * 4U;
}

void TextRenderer::EndFrame() {
    // Advancing first means an entry used in the frame just drawn is now exactly 1 behind, which
    // EvictToBudget relies on.
    ++frame_;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            Drop(it->second);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
    if (bytes_ > byteBudget_) EvictToBudget();
}

void TextRenderer::EvictToBudget() {
    // Iterators are collected so they can be sorted by age; erasing one entry leaves the others
    // valid. The cache may stay over budget when the last frame used everything that is left.
    std::vector<decltype(cache_)::iterator> old;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        // What the frame just drawn used stays: it is what the screen shows.
        if (it->second.lastUsed + 1 < frame_) old.push_back(it);
    }
    std::sort(old.begin(), old.end(),
              [](const auto& a, const auto& b) { return a->second.lastUsed < b->second.lastUsed; });
    for (auto it : old) {
        if (bytes_ <= byteBudget_) break;
        Drop(it->second);
        cache_.erase(it);
    }
}

// Returns the font for a resource entry at one pixel size, or null. Both the file bytes and the
// result are remembered, failures included, so a missing font is neither read nor logged again on
// each request.
TTF_Font* TextRenderer::Open(const std::string& entry, int pixelSize) {
    const auto key = std::make_pair(entry, pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    auto file = fontFiles_.find(entry);
    if (file == fontFiles_.end()) {
        std::string bytes;
        if (auto path = resources_.ResolvePath(entry)) {
            std::ifstream in(*path, std::ios::binary);
            std::stringstream buffer;
            buffer << in.rdbuf();
            bytes = buffer.str();
        }
        if (bytes.empty())
            engine::LogError("Font \"{}\" not loaded: no such font file in the resources", entry);
        file = fontFiles_.emplace(entry, std::move(bytes)).first;
    }
    TTF_Font* font = nullptr;
    if (!file->second.empty()) {
        // SDL reads straight from this memory without copying it, so the bytes in fontFiles_ must
        // stay put for as long as the font is open.
        SDL_RWops* rw = SDL_RWFromConstMem(file->second.data(), static_cast<int>(file->second.size()));
        // The 1 hands the SDL_RWops to SDL_ttf, which closes it even when opening fails.
        font = TTF_OpenFontRW(rw, 1, pixelSize);
        if (font == nullptr) {
            engine::LogError("Font \"{}\" not loaded: broken font file: {}", entry, TTF_GetError());
            // Empty bytes mark the file as unusable, so other sizes of it yield null without
            // another attempt or log line.
            file->second.clear();
        } else {
            UseScalableHinting(font);
        }
    }
    fonts_.emplace(key, font);
    return font;
}

void TextRenderer::AddSystemFallback(std::string path) { systemFallbacks_.push_back(std::move(path)); }

// Tries the system fonts in the order they were added and returns the first that has the glyph, or
// null. They share fonts_ with the resource fonts, so the destructor closes them too.
TTF_Font* TextRenderer::SystemFontFor(std::uint32_t codePoint, int pixelSize) {
    for (std::size_t i = 0; i < systemFallbacks_.size();) {
        // The key holds its own copy of the path, so it outlives the erase below.
        const auto key = std::make_pair(systemFallbacks_[i], pixelSize);
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            // Opened from the file, not read into memory: CJK collections are large.
            TTF_Font* font = TTF_OpenFont(key.first.c_str(), pixelSize);
            if (font == nullptr) {
                engine::LogError("Font \"{}\" not loaded: {}", key.first, TTF_GetError());
                // The path is removed for all sizes, and i is not advanced because the next path
                // has moved into its place.
                systemFallbacks_.erase(systemFallbacks_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            UseScalableHinting(font);
            it = fonts_.emplace(key, font).first;
        }
        if (TTF_GlyphIsProvided32(it->second, codePoint) != 0) return it->second;
        ++i;
    }
    return nullptr;
}

// The fonts to try for each character, in order: the requested one (or the default), then the
// fallbacks. Open returns the same pointer for the same entry and size, so a fallback equal to the
// requested font is listed once. Empty when none can be opened.
std::vector<TTF_Font*> TextRenderer::Chain(const std::string& font, int pixelSize) {
    std::vector<TTF_Font*> chain;
    auto add = [&](const std::string& entry) {
        if (TTF_Font* f = Open(entry, pixelSize);
            f != nullptr && std::find(chain.begin(), chain.end(), f) == chain.end()) {
            chain.push_back(f);
        }
    };
    add(font.empty() ? std::string(kDefaultFont) : font);
    for (const auto& fallback : fallbacks_) add(fallback);
    return chain;
}

std::vector<TextRenderer::Line> TextRenderer::Layout(const TextRequest& request) {
    std::vector<engine::TextRun> runs;
    if (request.richText) {
        runs = engine::RichText::Parse(request.text);
    } else {
        runs.push_back({request.text, std::nullopt, std::nullopt});
    }

    // Words: pieces of one style and font, split after spaces and at line breaks.
    struct Word {
        std::vector<Piece> pieces;
        int width = 0;
        bool breakAfter = false;  // a '\n' follows
        bool space = false;       // the word is a run of spaces
    };
    // Starts with one empty word so that words.back() is valid from the first character on.
    std::vector<Word> words(1);
    std::vector<int> ascents(1, 0);
    std::vector<int> heights(1, 0);
    for (const auto& run : runs) {
        // A run's own size is in units and needs scaling (12 at 2 pixels per unit is 24), while
        // request.pixelSize is already in pixels.
        const float size = run.size ? *run.size * request.pixelsPerUnit : request.pixelSize;
        const int px = std::max(1, static_cast<int>(std::lround(size)));
        const auto chain = Chain(request.font, px);
        if (chain.empty()) continue;
        const SDL_Color color = ToSdl(run.color ? *run.color : request.color.WithAlpha(1.0F));
        std::size_t i = 0;
        while (i < run.text.size()) {
            const std::size_t start = i;
            const std::uint32_t cp = NextCodePoint(run.text, i);
            const std::string ch = run.text.substr(start, i - start);
            if (cp == '\r') continue;
            if (cp == '\n') {
                words.back().breakAfter = true;
                words.emplace_back();
                continue;
            }
            TTF_Font* font = nullptr;
            // The choice is made per character, so one word may mix fonts when the first lacks
            // some glyphs.
            for (TTF_Font* f : chain) {
                if (TTF_GlyphIsProvided32(f, cp) != 0) {
                    font = f;
                    break;
                }
            }
            if (font == nullptr) font = SystemFontFor(cp, px);
            // No font has the glyph: the first one draws its own missing-glyph shape.
            if (font == nullptr) font = chain.front();
            const bool isSpace = cp == ' ' || cp == '\t';
            Word* word = &words.back();
            // Switching between spaces and other text starts a new word, so "a  b" becomes "a", "
            // " and "b". An empty word, such as the one opened after a line break, is reused.
            if (isSpace != word->space && !word->pieces.empty()) {
                words.emplace_back();
                word = &words.back();
            }
            word->space = isSpace;
            // Comparing font pointers also separates sizes, since each size is a font of its own.
            // SDL_Color is four bytes without padding, so memcmp compares just the channels.
            if (word->pieces.empty() || word->pieces.back().font != font ||
                std::memcmp(&word->pieces.back().color, &color, sizeof color) != 0) {
                word->pieces.push_back(Piece{std::string(), font, color, 0});
            }
            // Tabs are stored as a single space.
            word->pieces.back().text += isSpace ? std::string(" ") : ch;
        }
    }

    std::vector<Line> lines(1);
    auto measure = [](Word& w) {
        w.width = 0;
        for (auto& p : w.pieces) {
            p.width = TextWidth(p.font, p.text);
            w.width += p.width;
        }
    };
    // A line keeps one piece per run of the same font and colour and measures each run
    // whole: the sum of separately rounded word widths drifts from the run's true width
    // by a pixel a word, differently at each size.
    auto addToLine = [](Line& line, const Word& w) {
        for (const auto& p : w.pieces) {
            Piece* last = line.pieces.empty() ? nullptr : &line.pieces.back();
            if (last != nullptr && last->font == p.font && std::memcmp(&last->color, &p.color, sizeof p.color) == 0) {
                // The old width is taken out before the merged text is measured again, keeping
                // line.width the sum of its piece widths.
                line.width -= last->width;
                last->text += p.text;
                last->width = TextWidth(last->font, last->text);
                line.width += last->width;
            } else {
                line.pieces.push_back(p);
                line.width += p.width;
            }
            // The largest ascent sets the baseline that Draw aligns all pieces of the line to.
            line.ascent = std::max(line.ascent, TTF_FontAscent(p.font));
            line.height = std::max(line.height, TTF_FontLineSkip(p.font));
        }
    };
    // The width `line` would have with `w` added.
    auto widthWith = [&addToLine](const Line& line, const Word& w) {
        Line longer = line;
        addToLine(longer, w);
        return longer.width;
    };
    for (auto& word : words) {
        measure(word);
        Line* line = &lines.back();
        // The line->width check keeps a word that is too wide for an empty line from leaving a
        // blank line above it. A boxWidth of 0 or less turns wrapping off.
        const bool wraps =
            request.boxWidth > 0 && line->width > 0 && widthWith(*line, word) > request.boxWidth;
        if (wraps) {
            // Spaces that overflow open no line and are dropped below. With a box of 100 and a
            // line of 95, a space of 8 vanishes and a following word of 30 starts the next line.
            if (!word.space) {
                lines.emplace_back();
                line = &lines.back();
            }
        }
        // Spaces are also dropped at the start of a line, so no line begins with an indent.
        if (!(word.space && (line->pieces.empty() || wraps))) {
            if (request.boxWidth > 0 && !word.space && word.width > request.boxWidth) {
                // A word wider than the box (or text without spaces): break between characters.
                for (const auto& piece : word.pieces) {
                    std::size_t i = 0;
                    while (i < piece.text.size()) {
                        const std::size_t start = i;
                        NextCodePoint(piece.text, i);
                        Word one;
                        one.pieces.push_back(
                            Piece{piece.text.substr(start, i - start), piece.font, piece.color, 0});
                        measure(one);
                        // With a box of 50 and characters 20 wide, two fit (40) and the third (60)
                        // opens a new line. A single character wider than the box still gets
                        // placed, because an empty line never breaks.
                        if (lines.back().width > 0 && widthWith(lines.back(), one) > request.boxWidth)
                            lines.emplace_back();
                        addToLine(lines.back(), one);
                    }
                }
            } else {
                addToLine(*line, word);
            }
        }
        // A line break at the very end of the text therefore adds an empty last line.
        if (word.breakAfter) lines.emplace_back();
    }
    // Trailing spaces do not count for alignment; empty lines keep the default height.
    int defaultAscent = 0;
    int defaultHeight = 0;
    if (auto chain = Chain(request.font, std::max(1, static_cast<int>(std::lround(request.pixelSize))));
        !chain.empty()) {
        defaultAscent = TTF_FontAscent(chain.front());
        defaultHeight = TTF_FontLineSkip(chain.front());
    }
    for (auto& line : lines) {
        // Works back from the end: a piece of nothing but spaces is removed and the one before it
        // is looked at next; the first piece with other text is cut after its last character and
        // ends the loop.
        while (!line.pieces.empty()) {
            Piece& last = line.pieces.back();
            const std::size_t end = last.text.find_last_not_of(' ');
            line.width -= last.width;
            if (end == std::string::npos) {
                line.pieces.pop_back();
                continue;
            }
            if (end + 1 < last.text.size()) {
                last.text.erase(end + 1);
                last.width = TextWidth(last.font, last.text);
            }
            line.width += last.width;
            break;
        }
        // Zero height means no piece was ever added, as with a blank line between two breaks.
        if (line.height == 0) {
            line.ascent = defaultAscent;
            line.height = defaultHeight;
        }
    }
    return lines;
}

// Paints the lines onto one new surface, which the caller must free, or returns null when there is
// no height or no surface. The width is at least 1, so lines that are all empty still give a valid
// surface.
SDL_Surface* TextRenderer::Draw(const std::vector<Line>& lines, int align) {
    int width = 1;
    int height = 0;
    for (const auto& line : lines) {
        width = std::max(width, line.width);
        height += line.height;
    }
    if (height <= 0) return nullptr;
    SDL_Surface* block = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (block == nullptr) return nullptr;
    SDL_FillRect(block, nullptr, 0);
    int y = 0;
    for (const auto& line : lines) {
        // 0 is left, 2 is right, anything else is centred: a line of 40 in a block of 100 starts
        // at 0, 60 or 30.
        int x = align == 0 ? 0 : (align == 2 ? width - line.width : (width - line.width) / 2);
        for (const auto& piece : line.pieces) {
            SDL_Surface* glyphs = TTF_RenderUTF8_Blended(piece.font, piece.text.c_str(), piece.color);
            if (glyphs != nullptr) {
                SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
                SDL_FreeSurface(glyphs);
                if (rgba != nullptr) {
                    // Lowers smaller fonts onto the shared baseline: with a line ascent of 20 and
                    // a font ascent of 12, the piece sits 8 pixels down.
                    BlitMax(rgba, block, x, y + line.ascent - TTF_FontAscent(piece.font));
                    SDL_FreeSurface(rgba);
                }
            }
            // Advances even when the piece could not be rendered, so the rest of the line keeps
            // the places Layout measured.
            x += piece.width;
        }
        y += line.height;
    }
    return block;
}

// Unlike Find, leaves lastUsed alone, so asking does not keep an entry alive. Also true for a
// request whose rendering produced no texture.
bool TextRenderer::Holds(const TextRequest& request) const {
    auto [first, last] = cache_.equal_range(HashOf(request));
    return std::any_of(first, last, [&request](const auto& item) { return item.second.request == request; });
}

// Never renders. Null means either that the request is not cached or that it is cached without a
// texture; a match of either kind counts as used this frame.
const TextRenderer::Block* TextRenderer::Find(const TextRequest& request) {
    auto [first, last] = cache_.equal_range(HashOf(request));
    for (auto it = first; it != last; ++it) {
        if (it->second.request == request) {
            it->second.lastUsed = frame_;
            return it->second.block.texture != nullptr ? &it->second.block : nullptr;
        }
    }
    return nullptr;
}

const TextRenderer::Block* TextRenderer::Render(const TextRequest& request) {
    // Empty text never enters the cache.
    if (request.text.empty()) return nullptr;
    const std::size_t hash = HashOf(request);
    auto [first, last] = cache_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second.request == request) {
            it->second.lastUsed = frame_;
            return it->second.block.texture != nullptr ? &it->second.block : nullptr;
        }
    }
    ++renders_;
    Block block;
    if (SDL_Surface* surface = Draw(Layout(request), request.align)) {
        block.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        block.width = surface->w;
        block.height = surface->h;
        SDL_FreeSurface(surface);
        if (block.texture != nullptr) {
            SDL_SetTextureBlendMode(block.texture, SDL_BLENDMODE_BLEND);
            // Must match the amount Drop subtracts: four bytes per pixel.
            bytes_ += static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height) * 4U;
        }
    }
    // Failures are cached too, with a null texture, so text that cannot be drawn is not laid out
    // again every frame while its entry lives.
    auto it = cache_.emplace(hash, Cached{request, block, frame_});
    return block.texture != nullptr ? &it->second.block : nullptr;
}

}  // namespace platform::sdl
