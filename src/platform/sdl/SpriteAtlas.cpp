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

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

SDL_Surface* ToRgba(SDL_Surface* surface) {
    if (surface == nullptr || surface->format->format == SDL_PIXELFORMAT_RGBA32) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    return converted;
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
    // Steps grow with the size so a scale animation touches a handful of rasters, while
    // a still sprite is drawn within a few percent of its raster size.
    pixels = std::clamp(pixels, 1, kMaxRaster);
    int step = 4;
    if (pixels > 64) step = 8;
    if (pixels > 256) step = 16;
    if (pixels > 1024) step = 32;
    return std::min(kMaxRaster, (pixels + step - 1) / step * step);
}

void SpriteAtlas::TrimIfFull() {
    if (!full_) return;
    engine::LogInfo("Sprite atlas full ({} textures): rasterising again", pages_.size());
    Clear();
}

void SpriteAtlas::Clear() {
    full_ = false;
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
        // A first raster proves the file decodes and gives its aspect ratio.
        SDL_Surface* probe = Rasterise(*source, 64, 64);
        if (probe == nullptr) return fail(std::string("broken SVG ") + *path + ": " + IMG_GetError());
        source->aspect = static_cast<float>(probe->w) / static_cast<float>(std::max(1, probe->h));
        SDL_FreeSurface(probe);
    } else {
        SDL_RWops* rw = SDL_RWFromConstMem(source->bytes.data(), static_cast<int>(source->bytes.size()));
        source->bitmap = ToRgba(IMG_Load_RW(rw, 1));
        if (source->bitmap == nullptr) return fail(std::string("broken picture ") + *path + ": " + IMG_GetError());
        source->aspect = static_cast<float>(source->bitmap->w) / static_cast<float>(std::max(1, source->bitmap->h));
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
        return ToRgba(surface);
    }
    // Bitmaps: scale to the size that keeps the picture's aspect inside width x height.
    const float fit = std::min(static_cast<float>(width) / static_cast<float>(source.bitmap->w),
                               static_cast<float>(height) / static_cast<float>(source.bitmap->h));
    const int w = std::max(1, static_cast<int>(static_cast<float>(source.bitmap->w) * fit + 0.5F));
    const int h = std::max(1, static_cast<int>(static_cast<float>(source.bitmap->h) * fit + 0.5F));
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (scaled == nullptr) return nullptr;
    SDL_SetSurfaceBlendMode(source.bitmap, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(source.bitmap, nullptr, scaled, nullptr);
    return scaled;
}

SpriteAtlas::Page* SpriteAtlas::NewPage(int width, int height) {
    if (pages_.size() >= kMaxPages) full_ = true;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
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
        return Region{target->texture, SDL_Rect{0, 0, surface->w, surface->h}, target->width, target->height};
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
    return Region{target->texture, rect, target->width, target->height};
}

const SpriteAtlas::Region* SpriteAtlas::Get(std::string_view sprite, int pixelWidth, int pixelHeight) {
    const int w = RoundUpSize(pixelWidth);
    const int h = RoundUpSize(pixelHeight);
    const std::string key = KeyOf(sprite, w, h);
    if (auto it = regions_.find(key); it != regions_.end()) return &it->second;

    Source* source = LoadSource(sprite);
    if (source == nullptr) return nullptr;
    SDL_Surface* surface = Rasterise(*source, w, h);
    if (surface == nullptr) {
        engine::LogError("Sprite \"{}\" not drawn: rasterising at {}x{} failed: {}", sprite, w, h, IMG_GetError());
        failed_.insert(std::string(sprite));
        sources_.erase(std::string(sprite));
        return nullptr;
    }
    auto region = Pack(surface);
    SDL_FreeSurface(surface);
    if (!region) return nullptr;
    return &regions_.emplace(key, *region).first->second;
}

std::optional<float> SpriteAtlas::AspectRatio(std::string_view sprite) {
    Source* source = LoadSource(sprite);
    if (source == nullptr) return std::nullopt;
    return source->aspect;
}

}  // namespace platform::sdl
