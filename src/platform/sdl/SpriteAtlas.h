#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
class ResourceStore;
}

namespace platform::sdl {

// Sprites by resource entry name ("Sprites/cell_body"), rasterised in device pixels and
// packed into a few large textures, so a board of hundreds of cells draws from one or two
// textures. A picture at rest (drawn at one size two frames running, or seen for the first
// time) is rasterised at exactly its drawn size, so it blits pixel for pixel; a picture
// whose size changes (a scale animation) is drawn from a raster of the next size bucket
// up (1.25x steps), which the renderer scales down, so an animation makes a handful of
// rasters instead of one a frame. Exact rasters replace bucket ones within a frame or two
// once the size holds still. SVG files are rasterised with SDL_image, PNG files are loaded
// once and scaled. A missing or broken picture is logged once and then drawn as nothing.
// Memory is held to a byte budget by dropping the least recently used textures, never
// one drawn from in the current frame. Clear() after the renderer's output size changes.
class SpriteAtlas {
public:
    // A sprite's place in a texture. `texture` belongs to the atlas and lives at least
    // until the next BeginFrame() (the budget may drop it after that) or Clear().
    struct Region {
        SDL_Texture* texture = nullptr;
        SDL_Rect rect{};
        int pageWidth = 1;
        int pageHeight = 1;
        // A fully opaque rectangle inside the raster (relative to `rect`; empty when none
        // worth having): drawn as a plain copy, only the rim is blended.
        SDL_Rect opaque{};
        // Names what the region holds: no two rasters ever share one (0 for none).
        std::uint64_t serial = 0;
        // True when no pixel of the raster lets anything through.
        [[nodiscard]] bool IsOpaque() const {
            return opaque.x == 0 && opaque.y == 0 && opaque.w == rect.w && opaque.h == rect.h && rect.w > 0;
        }
    };

    // Enough for the door's full-screen pictures, the map and a 15x15 board at 2x.
    static constexpr std::size_t kDefaultByteBudget = std::size_t{256} << 20U;

    SpriteAtlas(SDL_Renderer* renderer, ResourceStore& resources, int pageSize = 2048,
                std::size_t byteBudget = kDefaultByteBudget);
    ~SpriteAtlas();
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // The sprite rasterised for a drawing of about pixelWidth x pixelHeight device
    // pixels, or nullptr when the sprite cannot be had. The region keeps the picture's
    // own aspect ratio inside that size (it may be a little larger than asked: draw it
    // scaled to the wanted rectangle). A tint other than opaque white is multiplied
    // into the pixels (for colours that stay put: drawing without colour modulation is
    // several times faster in software). Valid until the next BeginFrame().
    [[nodiscard]] const Region* Get(std::string_view sprite, int pixelWidth, int pixelHeight,
                                    SDL_Color tint = SDL_Color{255, 255, 255, 255});
    // The untinted raster a drawing of about pixelWidth x pixelHeight gets at rest, when it
    // is already made (nullptr otherwise); nothing is rasterised or marked as used.
    [[nodiscard]] const Region* Find(std::string_view sprite, int pixelWidth, int pixelHeight) const;
    // Rasterises the sprite now for a drawing of about pixelWidth x pixelHeight device
    // pixels at rest, as Get() will want it (untinted, exact size), unless it is held
    // already. False when the sprite cannot be had.
    bool Prepare(std::string_view sprite, int pixelWidth, int pixelHeight);
    // Rasterises the sprite now as Get() draws it while its size changes (the size bucket
    // of about pixelWidth x pixelHeight), unless it is held already. False when the sprite
    // cannot be had.
    bool PrepareChanging(std::string_view sprite, int pixelWidth, int pixelHeight);
    // The sprite as Get() gives it, with the tint multiplied in for this frame only: for
    // a colour that changes every frame (a fade), which is then still drawn without
    // colour modulation. Baked into a scratch texture that the next BeginFrame() reuses;
    // nullptr when the raster is over 512 pixels a side or the scratch is full (draw
    // Get()'s untinted region modulated instead).
    [[nodiscard]] const Region* GetForThisFrame(std::string_view sprite, int pixelWidth, int pixelHeight,
                                                SDL_Color tint);
    // An untinted raster in memory: its ARGB8888 pixels, and for each row the columns
    // that are not fully clear, as first | (end << 16) (first == end: none).
    struct Pixels {
        const SDL_Surface* surface = nullptr;
        const std::uint32_t* rows = nullptr;
    };
    // The untinted raster that Get() of a drawing of about pixelWidth x pixelHeight
    // copies at rest, when it is held at exactly that size, marked as used this frame;
    // valid until the next BeginFrame(). Empty otherwise (nothing is made).
    [[nodiscard]] Pixels UntintedPixels(std::string_view sprite, int pixelWidth, int pixelHeight);
    // `pixels` (an untinted raster of this atlas) with the tint multiplied in for this
    // frame only, as GetForThisFrame bakes it; nullptr when over 512 pixels a side or the
    // scratch is full.
    [[nodiscard]] const Region* TintForThisFrame(const SDL_Surface* pixels, SDL_Color tint);
    // The picture's own width / height, or none when it cannot be loaded.
    [[nodiscard]] std::optional<float> AspectRatio(std::string_view sprite);
    // The picture's own size in its pixels (an SVG's width and height), or none when it
    // cannot be loaded. Nine-slice borders are given in these pixels.
    [[nodiscard]] std::optional<SDL_Point> NaturalSize(std::string_view sprite);
    // Makes now, while nothing is drawn, the shelf texture the next picture that fits no
    // page opens (a 2048x2048 texture costs the software renderer ~9 ms to make, a GPU's
    // its clearing too), so that frame only copies the picture in. False when one is held
    // already or it would not fit the byte budget without dropping anything.
    bool PrepareSparePage();
    [[nodiscard]] bool hasSparePage() const { return spare_ != nullptr; }
    // Drops every raster and texture (kept: the file contents and the list of failures).
    void Clear();
    // Before each frame's drawing: counts frames (for what is at rest and what was used
    // last) and drops least recently used textures while over the byte budget.
    void BeginFrame();

    [[nodiscard]] std::size_t pageCount() const { return pages_.size(); }
    [[nodiscard]] std::size_t rasterCount() const { return regions_.size(); }
    // Pictures rasterised since construction (SVG renderings and bitmap scalings).
    [[nodiscard]] std::size_t rasterisations() const { return rasterisations_; }
    // Tints baked for one frame since construction (GetForThisFrame).
    [[nodiscard]] std::size_t scratchTints() const { return scratchTints_; }
    // Bytes held in textures and kept untinted rasters.
    [[nodiscard]] std::size_t bytes() const { return textureBytes_ + baseBytes_; }
    [[nodiscard]] std::size_t byteBudget() const { return byteBudget_; }
    // The size step a requested size is rounded up to for a picture at rest.
    [[nodiscard]] static int RoundUpSize(int pixels);
    // The size bucket a changing size is rounded up to: 1.25x steps, never below the size.
    [[nodiscard]] static int BucketSize(int pixels);

private:
    struct Source {
        std::string bytes;
        bool svg = false;
        SDL_Surface* bitmap = nullptr;  // decoded once for PNG sources
        float aspect = 1.0F;
        SDL_Point natural{0, 0};  // found on first use
    };
    struct Page {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        int shelfY = 0;
        int shelfHeight = 0;
        int cursorX = 0;
        std::uint64_t lastUsed = 0;  // the frame it was last drawn from
    };
    struct Entry {
        Region region;
        Page* page = nullptr;
    };
    struct Base {
        SDL_Surface* surface = nullptr;
        std::uint64_t lastUsed = 0;
        std::unique_ptr<std::uint32_t[]> rows;  // Pixels::rows, found when it is made
    };

    // Tints made for the current frame only, shelf-packed into one texture.
    struct Scratch {
        SDL_Texture* texture = nullptr;
        int shelfY = 0;
        int shelfHeight = 0;
        int cursorX = 0;
        std::unordered_map<std::string, Region> regions;  // by raster address and tint
        std::vector<std::uint32_t> buffer;
    };
    static constexpr int kScratchSize = 2048;
    bool CreateScratch();  // the scratch texture, made once; false when it cannot be had

    Source* LoadSource(std::string_view sprite);
    SDL_Surface* Rasterise(Source& source, int width, int height);
    std::optional<Entry> Pack(SDL_Surface* surface);
    // A page of width x height; `cleared` when its pixels must start transparent (a
    // picture that fills its own page is copied over all of them).
    Page* NewPage(int width, int height, bool cleared);
    // A texture of width x height with every pixel transparent when `cleared`.
    SDL_Texture* CreatePageTexture(int width, int height, bool cleared);
    const Region* Lookup(const std::string& key);
    // Whether a drawing of `key` (not cached) gets an exact raster now, or a bucket one.
    bool WantsExact(std::string_view sprite, const std::string& key, int w, int h);
    const Region* Make(std::string_view sprite, int w, int h, SDL_Color tint);
    // Drops least recently used pages and rasters not used this frame until `extra`
    // more bytes fit the budget (or nothing more may go).
    void EvictToFit(std::size_t extra);
    void DropPage(Page* page);

    SDL_Renderer* renderer_;
    ResourceStore& resources_;
    int pageSize_;
    std::unordered_map<std::string, std::unique_ptr<Source>> sources_;
    std::unordered_set<std::string> failed_;
    std::size_t byteBudget_;
    std::unordered_map<std::string, Entry> regions_;
    std::unordered_map<std::string, Base> bases_;  // untinted rasters, by sprite@size
    std::vector<std::unique_ptr<Page>> pages_;
    std::unique_ptr<Page> spare_;  // a cleared shelf page made ahead, not yet in pages_
    // New textures start with every pixel transparent: the software renderer's are
    // surfaces, which SDL allocates zeroed (a GPU texture's memory is undefined).
    bool texturesStartClear_ = false;
    // Keys of sizes drawn without an exact raster, with the frame they were last drawn.
    std::unordered_map<std::string, std::uint64_t> pending_;
    std::unordered_map<std::string, int> rastersOfSprite_;
    std::uint64_t frame_ = 1;
    std::size_t refinedPixels_ = 0;  // exact rasters made this frame for pictures at rest
    std::size_t textureBytes_ = 0;
    std::size_t baseBytes_ = 0;
    std::size_t rasterisations_ = 0;
    std::uint64_t serials_ = 0;  // the last serial given to a region
    Scratch scratch_;
    std::size_t scratchTints_ = 0;
};

}  // namespace platform::sdl
