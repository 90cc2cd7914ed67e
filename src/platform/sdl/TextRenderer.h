#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"

namespace platform {
class ResourceStore;
}

namespace platform::sdl {

// What a label asks to have drawn, in device pixels.
struct TextRequest {
    std::string text;
    std::string font;                              // resource entry; empty: the default font
    float pixelSize = 32.0F;                       // the label's font size in device pixels
    float pixelsPerUnit = 1.0F;                    // turns <size=N> values (canvas units) into pixels
    engine::Color color = engine::Color::White();  // alpha is applied when drawing
    int boxWidth = 0;                              // wrap width in pixels; 0: no wrapping
    int align = 1;                                 // 0 left, 1 centre, 2 right (of each line)
    bool richText = true;

    friend bool operator==(const TextRequest&, const TextRequest&) = default;
};

// Labels turned into textures with SDL_ttf: markup runs with their colours and sizes,
// word wrapping, line alignment, and a fallback chain of fonts for characters the first
// font lacks. Results are cached by request and dropped after they go unused for a
// while, or sooner, least recently used first, while their textures hold more than the
// byte budget; so a label is rendered again only when its text or look changes. A
// missing or broken font file is logged once; text then draws in the next font of the
// chain, or not at all when none loads. Owns its fonts and textures.
class TextRenderer {
public:
    struct Block {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
    };

    // Enough for every label of the screens and popups a player moves between, at 2x.
    static constexpr std::size_t kDefaultByteBudget = std::size_t{16} << 20U;

    // `fallbacks` are the resource entries of the fonts tried after the requested one.
    TextRenderer(SDL_Renderer* renderer, ResourceStore& resources, std::vector<std::string> fallbacks,
                 std::size_t byteBudget = kDefaultByteBudget);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The laid-out text, or nullptr when there is nothing to draw (empty text, no font).
    // The texture lives until it goes unused for `kKeepFrames` frames or Clear().
    [[nodiscard]] const Block* Render(const TextRequest& request);
    // The block Render() would give when it is cached already (and then marked as used),
    // else nullptr; nothing is laid out.
    [[nodiscard]] const Block* Find(const TextRequest& request);
    // True when the request's block is cached; nothing is marked as used.
    [[nodiscard]] bool Holds(const TextRequest& request) const;
    // Adds a font file on disk (a system CJK font) tried last, only for characters no font
    // of the chain has; it is opened when first needed, so other text never loads it.
    void AddSystemFallback(std::string path);
    // Once per drawn frame: forgets blocks no frame has used for a while, and the least
    // recently used ones (never one used this frame) while over the byte budget.
    void EndFrame();
    void Clear();

    [[nodiscard]] std::size_t cachedCount() const { return cache_.size(); }
    [[nodiscard]] std::uint64_t renderCount() const { return renders_; }
    // Bytes held in the cached blocks' textures.
    [[nodiscard]] std::size_t bytes() const { return bytes_; }
    // Frames ended since construction (EndFrame).
    [[nodiscard]] std::uint64_t frame() const { return frame_; }

    // About a minute at 60 frames a second: a popup opened again, or a screen returned
    // to, finds its labels laid out.
    static constexpr std::uint64_t kKeepFrames = 3600;

private:
    struct Piece {
        std::string text;
        TTF_Font* font = nullptr;
        SDL_Color color{};
        int width = 0;
    };
    struct Line {
        std::vector<Piece> pieces;
        int width = 0;
        int ascent = 0;
        int height = 0;
    };
    struct Cached {
        TextRequest request;
        Block block;
        std::uint64_t lastUsed = 0;
    };

    // The font chain for `font` at `pixelSize`: requested first, then the fallbacks.
    std::vector<TTF_Font*> Chain(const std::string& font, int pixelSize);
    TTF_Font* Open(const std::string& entry, int pixelSize);
    // The first system fallback that has `codePoint`, or nullptr.
    TTF_Font* SystemFontFor(std::uint32_t codePoint, int pixelSize);
    std::vector<Line> Layout(const TextRequest& request);
    SDL_Surface* Draw(const std::vector<Line>& lines, int align);
    void Drop(const Cached& cached);
    void EvictToBudget();

    SDL_Renderer* renderer_;
    ResourceStore& resources_;
    std::vector<std::string> fallbacks_;
    std::vector<std::string> systemFallbacks_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::unordered_map<std::string, std::string> fontFiles_;  // entry -> bytes, "" when broken
    std::unordered_multimap<std::size_t, Cached> cache_;
    std::size_t byteBudget_;
    std::size_t bytes_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t renders_ = 0;
};

}  // namespace platform::sdl
