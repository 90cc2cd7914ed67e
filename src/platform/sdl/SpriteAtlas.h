#pragma once

#include <SDL.h>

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

// Sprites by resource entry name ("Sprites/cell_body"), rasterised at the size they are
// drawn in device pixels and packed into a few large textures, so a board of hundreds of
// cells draws from one or two textures. SVG files are rasterised with SDL_image at the
// requested size (rounded up to a size step so small animations reuse one raster); PNG
// files are loaded once and scaled. A missing or broken picture is logged once and then
// drawn as nothing. Owns its textures; Clear() after the renderer's output size changes.
class SpriteAtlas {
public:
    // A sprite's place in a texture. `texture` belongs to the atlas and lives until Clear().
    struct Region {
        SDL_Texture* texture = nullptr;
        SDL_Rect rect{};
        int pageWidth = 1;
        int pageHeight = 1;
        // A fully opaque rectangle inside the raster (relative to `rect`; empty when none
        // worth having): drawn as a plain copy, only the rim is blended.
        SDL_Rect opaque{};
    };

    SpriteAtlas(SDL_Renderer* renderer, ResourceStore& resources, int pageSize = 2048);
    ~SpriteAtlas();
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // The sprite rasterised for a drawing of about pixelWidth x pixelHeight device
    // pixels, or nullptr when the sprite cannot be had. The region keeps the picture's
    // own aspect ratio inside that size. A tint other than opaque white is multiplied
    // into the pixels (for colours that stay put: drawing without colour modulation is
    // several times faster in software). Valid until the next Clear().
    [[nodiscard]] const Region* Get(std::string_view sprite, int pixelWidth, int pixelHeight,
                                    SDL_Color tint = SDL_Color{255, 255, 255, 255});
    // The picture's own width / height, or none when it cannot be loaded.
    [[nodiscard]] std::optional<float> AspectRatio(std::string_view sprite);
    // The picture's own size in its pixels (an SVG's width and height), or none when it
    // cannot be loaded. Nine-slice borders are given in these pixels.
    [[nodiscard]] std::optional<SDL_Point> NaturalSize(std::string_view sprite);
    // Drops every raster and texture (kept: the file contents and the list of failures).
    void Clear();
    // Between frames: starts over when the textures have grown past their budget (many
    // sizes drawn, say by long scale animations), so memory stays bounded.
    void TrimIfFull();

    [[nodiscard]] std::size_t pageCount() const { return pages_.size(); }
    [[nodiscard]] std::size_t rasterCount() const { return regions_.size(); }
    // The size step a requested size is rounded up to (exposed for tests).
    [[nodiscard]] static int RoundUpSize(int pixels);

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
    };

    Source* LoadSource(std::string_view sprite);
    SDL_Surface* Rasterise(Source& source, int width, int height);
    std::optional<Region> Pack(SDL_Surface* surface);
    Page* NewPage(int width, int height);

    SDL_Renderer* renderer_;
    ResourceStore& resources_;
    int pageSize_;
    std::unordered_map<std::string, std::unique_ptr<Source>> sources_;
    std::unordered_set<std::string> failed_;
    std::unordered_map<std::string, Region> regions_;
    std::unordered_map<std::string, SDL_Surface*> bases_;  // untinted rasters, by sprite@size
    std::vector<Page> pages_;
    bool full_ = false;
};

}  // namespace platform::sdl
