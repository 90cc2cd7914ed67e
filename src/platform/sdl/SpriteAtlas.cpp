#include "platform/sdl/SpriteAtlas.h"

#include <SDL_image.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "platform/ResourceStore.h"

namespace platform::sdl {
namespace {

constexpr int kPadding = 2;
constexpr int kMaxRaster = 4096;
constexpr std::size_t kMaxPages = 8;

std::string KeyOf(std::string_view sprite, int w, int h) {
    std::string key(sprite);
    key += '@';
    key += std::to_string(w);
    key += 'x';
    key += std::to_string(h);
    return key;
}

bool IsWhite(SDL_Color c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

std::string TintKey(const std::string& base, SDL_Color c) {
    return base + '#' +
           std::to_string((static_cast<unsigned>(c.r) << 24U) | (static_cast<unsigned>(c.g) << 16U) |
                          (static_cast<unsigned>(c.b) << 8U) | static_cast<unsigned>(c.a));
}

// The base raster multiplied by the tint, alpha included (ARGB8888: bytes B, G, R, A).
SDL_Surface* Tinted(SDL_Surface* base, SDL_Color tint) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, base->w, base->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out == nullptr) return nullptr;
    const unsigned mul[4] = {tint.b, tint.g, tint.r, tint.a};
    for (int y = 0; y < base->h; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(base->pixels) + y * base->pitch;
        auto* dst = static_cast<std::uint8_t*>(out->pixels) + y * out->pitch;
        for (int i = 0; i < base->w * 4; ++i) {
            dst[i] = static_cast<std::uint8_t>((src[i] * mul[i & 3] + 127U) / 255U);
        }
    }
    return out;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

SDL_Surface* ToArgb(SDL_Surface* surface) {
    if (surface == nullptr || surface->format->format == SDL_PIXELFORMAT_ARGB8888) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    return converted;
}

// True when no pixel lets anything through: such a picture is copied, not blended.
bool IsOpaque(const SDL_Surface* surface) {
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            if (row[x * 4 + 3] != 255) return false;
        }
    }
    return true;
}

// The largest equal inset d for which the inner rectangle is fully opaque, for big
// rasters only (a rounded panel: everything but its rim). Empty when there is none.
SDL_Rect OpaqueInterior(const SDL_Surface* surface) {
    constexpr int kMinSide = 128;
    if (surface->w < kMinSide || surface->h < kMinSide) return SDL_Rect{};
    auto alpha = [surface](int x, int y) {
        return static_cast<const std::uint8_t*>(surface->pixels)[y * surface->pitch + x * 4 + 3];
    };
    const int limit = std::min(surface->w, surface->h) / 4;
    for (int d = 0; d <= limit; ++d) {
        bool opaque = true;
        for (int y = d; y < surface->h - d && opaque; ++y) {
            for (int x = d; x < surface->w - d; ++x) {
                if (alpha(x, y) != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        if (opaque) return SDL_Rect{d, d, surface->w - 2 * d, surface->h - 2 * d};
    }
    return SDL_Rect{};
}

}  // namespace

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer, ResourceStore& resources, int pageSize)
    : renderer_(renderer), resources_(resources), pageSize_(pageSize) {}

SpriteAtlas::~SpriteAtlas() {
    Clear();
    for (auto& [name, source] : sources_) {
        if (source->bitmap != nullptr) SDL_FreeSurface(source->bitmap);
    }
}

int SpriteAtlas::RoundUpSize(int pixels) {
    // Small sprites are rasterised at their exact size so they blit pixel for pixel;
    // large ones in steps, so a scale animation of a big picture makes few rasters.
    pixels = std::clamp(pixels, 1, kMaxRaster);
    int step = 1;
    if (pixels > 256) step = 2;
    if (pixels > 1024) step = 4;
    return std::min(kMaxRaster, (pixels + step - 1) / step * step);
}

void SpriteAtlas::TrimIfFull() {
    if (!full_) return;
    engine::LogInfo("Sprite atlas full ({} textures): rasterising again", pages_.size());
    Clear();
}

void SpriteAtlas::Clear() {
    full_ = false;
    for (auto& [key, surface] : bases_) SDL_FreeSurface(surface);
    bases_.clear();
    for (auto& page : pages_) SDL_DestroyTexture(page.texture);
    pages_.clear();
    regions_.clear();
}

SpriteAtlas::Source* SpriteAtlas::LoadSource(std::string_view sprite) {
    const std::string name(sprite);
    if (auto it = sources_.find(name); it != sources_.end()) return it->second.get();
    if (failed_.contains(name)) return nullptr;

    auto fail = [&](std::string_view why) -> Source* {
        engine::LogError("Sprite \"{}\" not drawn: {}", name, why);
        failed_.insert(name);
        return nullptr;
    };
    const auto path = resources_.ResolvePath(sprite);
    if (!path) return fail("no such picture in the resources");
    std::ifstream in(*path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in) return fail("cannot read " + *path);

    auto source = std::make_unique<Source>();
    source->bytes = buffer.str();
    source->svg = EndsWith(*path, ".svg");
    if (source->svg) {
        // SDL_image leaks a little on text that is no SVG at all; such files stop here.
        if (source->bytes.find("<svg") == std::string::npos)
            return fail("broken SVG " + *path + ": no <svg> element");
        // A first raster proves the file decodes and gives its aspect ratio.
        SDL_Surface* probe = Rasterise(*source, 64, 64);
        if (probe == nullptr) return fail(std::string("broken SVG ") + *path + ": " + IMG_GetError());
        source->aspect = static_cast<float>(probe->w) / static_cast<float>(std::max(1, probe->h));
        SDL_FreeSurface(probe);
    } else {
        SDL_RWops* rw = SDL_RWFromConstMem(source->bytes.data(), static_cast<int>(source->bytes.size()));
        source->bitmap = ToArgb(IMG_Load_RW(rw, 1));
        if (source->bitmap == nullptr)
            return fail(std::string("broken picture ") + *path + ": " + IMG_GetError());
        source->aspect =
            static_cast<float>(source->bitmap->w) / static_cast<float>(std::max(1, source->bitmap->h));
    }
    Source* raw = source.get();
    sources_.emplace(name, std::move(source));
    return raw;
}

SDL_Surface* SpriteAtlas::Rasterise(Source& source, int width, int height) {
    if (source.svg) {
        SDL_RWops* rw = SDL_RWFromConstMem(source.bytes.data(), static_cast<int>(source.bytes.size()));
        SDL_Surface* surface = IMG_LoadSizedSVG_RW(rw, width, height);
        SDL_RWclose(rw);
        return ToArgb(surface);
    }
    // Bitmaps: scale to the size that keeps the picture's aspect inside width x height.
    const float fit = std::min(static_cast<float>(width) / static_cast<float>(source.bitmap->w),
                               static_cast<float>(height) / static_cast<float>(source.bitmap->h));
    const int w = std::max(1, static_cast<int>(static_cast<float>(source.bitmap->w) * fit + 0.5F));
    const int h = std::max(1, static_cast<int>(static_cast<float>(source.bitmap->h) * fit + 0.5F));
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled == nullptr) return nullptr;
    SDL_SetSurfaceBlendMode(source.bitmap, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(source.bitmap, nullptr, scaled, nullptr);
    return scaled;
}

SpriteAtlas::Page* SpriteAtlas::NewPage(int width, int height) {
    if (pages_.size() >= kMaxPages) full_ = true;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr) {
        engine::LogError("Sprite texture of {}x{} not made: {}", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Start transparent: padding between rasters must never show old memory.
    std::vector<std::uint32_t> clear(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0U);
    SDL_UpdateTexture(texture, nullptr, clear.data(), width * 4);
    pages_.push_back(Page{texture, width, height, 0, 0, 0});
    return &pages_.back();
}

std::optional<SpriteAtlas::Region> SpriteAtlas::Pack(SDL_Surface* surface) {
    const int w = surface->w + kPadding;
    const int h = surface->h + kPadding;
    Page* target = nullptr;
    if (w > pageSize_ / 2 || h > pageSize_ / 2) {
        // Large pictures (the background) get a texture of their own.
        target = NewPage(surface->w, surface->h);
        if (target == nullptr) return std::nullopt;
        target->cursorX = target->width;
        target->shelfY = target->height;
        SDL_UpdateTexture(target->texture, nullptr, surface->pixels, surface->pitch);
        if (IsOpaque(surface)) {
            SDL_SetTextureBlendMode(target->texture, SDL_BLENDMODE_NONE);
            return Region{
                target->texture, SDL_Rect{0, 0, surface->w, surface->h}, target->width, target->height, {}};
        }
        return Region{target->texture, SDL_Rect{0, 0, surface->w, surface->h}, target->width, target->height,
                      OpaqueInterior(surface)};
    }
    // Shelf packing: fill a row left to right, open a new row under it when full.
    for (auto& page : pages_) {
        if (page.width != pageSize_) continue;
        if (page.cursorX + w <= page.width && page.shelfY + std::max(page.shelfHeight, h) <= page.height) {
            target = &page;
            break;
        }
        if (page.shelfY + page.shelfHeight + h <= page.height) {
            page.shelfY += page.shelfHeight;
            page.shelfHeight = 0;
            page.cursorX = 0;
            target = &page;
            break;
        }
    }
    if (target == nullptr) {
        target = NewPage(pageSize_, pageSize_);
        if (target == nullptr) return std::nullopt;
    }
    const SDL_Rect rect{target->cursorX, target->shelfY, surface->w, surface->h};
    SDL_UpdateTexture(target->texture, &rect, surface->pixels, surface->pitch);
    target->cursorX += w;
    target->shelfHeight = std::max(target->shelfHeight, h);
    return Region{target->texture, rect, target->width, target->height, OpaqueInterior(surface)};
}

const SpriteAtlas::Region* SpriteAtlas::Get(std::string_view sprite, int pixelWidth, int pixelHeight,
                                            SDL_Color tint) {
    const int w = RoundUpSize(pixelWidth);
    const int h = RoundUpSize(pixelHeight);
    const std::string key = KeyOf(sprite, w, h);
    const std::string fullKey = IsWhite(tint) ? key : TintKey(key, tint);
    if (auto it = regions_.find(fullKey); it != regions_.end()) return &it->second;

    SDL_Surface* base = nullptr;
    if (auto it = bases_.find(key); it != bases_.end()) {
        base = it->second;
    } else {
        Source* source = LoadSource(sprite);
        if (source == nullptr) return nullptr;
        base = Rasterise(*source, w, h);
        if (base == nullptr) {
            engine::LogError("Sprite \"{}\" not drawn: rasterising at {}x{} failed: {}", sprite, w, h,
                             IMG_GetError());
            failed_.insert(std::string(sprite));
            sources_.erase(std::string(sprite));
            return nullptr;
        }
        bases_.emplace(key, base);
    }
    std::optional<Region> region;
    if (IsWhite(tint)) {
        region = Pack(base);
    } else if (SDL_Surface* tinted = Tinted(base, tint)) {
        region = Pack(tinted);
        SDL_FreeSurface(tinted);
    }
    if (!region) return nullptr;
    return &regions_.emplace(fullKey, *region).first->second;
}

std::optional<SDL_Point> SpriteAtlas::NaturalSize(std::string_view sprite) {
    Source* source = LoadSource(sprite);
    if (source == nullptr) return std::nullopt;
    if (source->natural.x == 0) {
        if (source->bitmap != nullptr) {
            source->natural = SDL_Point{source->bitmap->w, source->bitmap->h};
        } else {
            // An SVG rasterised without a size comes out at its own width and height.
            SDL_RWops* rw = SDL_RWFromConstMem(source->bytes.data(), static_cast<int>(source->bytes.size()));
            SDL_Surface* own = IMG_LoadSVG_RW(rw);
            SDL_RWclose(rw);
            if (own == nullptr) return std::nullopt;
            source->natural = SDL_Point{own->w, own->h};
            SDL_FreeSurface(own);
        }
    }
    return source->natural;
}

std::optional<float> SpriteAtlas::AspectRatio(std::string_view sprite) {
    Source* source = LoadSource(sprite);
    if (source == nullptr) return std::nullopt;
    return source->aspect;
}

}  // namespace platform::sdl
