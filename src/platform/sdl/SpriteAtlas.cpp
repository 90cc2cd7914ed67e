/*
 * Turns named pictures into regions of renderer textures and keeps them for later frames within a
 * byte budget. A request first looks for a finished region; on a miss Make loads the source,
 * rasterises it, keeps the untinted raster as a base, tints a copy if asked and packs the result
 * into a page. BeginFrame has to open each frame: it advances the counter that the lastUsed stamps
 * are compared with, empties the one-frame scratch texture and evicts what no longer fits. What
 * was stamped in the current frame is not evicted, so regions from Get hold until the next
 * BeginFrame or Clear.
 */
#include "platform/sdl/SpriteAtlas.h"

#include <SDL_image.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "platform/ResourceStore.h"

namespace platform::sdl {
namespace {

// Gap to the right of and below each packed raster, so that filtered drawing at an edge does not
// pick up a neighbour's pixels.
constexpr int kPadding = 2;
constexpr int kMaxRaster = 4096;
// Exact rasters made per frame for pictures that came to rest (at least one a frame), so
// the end of an animation does not rasterise every picture on screen in one frame.
constexpr std::size_t kRefinePixelsPerFrame = std::size_t{1} << 20U;

// Four bytes per ARGB8888 pixel, multiplied as size_t so large sides do not overflow an int. The
// byte totals are raised and lowered with this same formula and so stay in step.
std::size_t BytesOf(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4U; }

// "star" at 64 by 48 gives "star@64x48". DropPage cuts at the last '@' to get the name back, so
// nothing added after the size may contain that character.
std::string KeyOf(std::string_view sprite, int w, int h) {
    std::string key(sprite);
    key += '@';
    key += std::to_string(w);
    key += 'x';
    key += std::to_string(h);
    return key;
}

bool IsWhite(SDL_Color c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

// The four channels become one decimal number: opaque red (255, 0, 0, 255) appends "#4278190335".
// White pictures keep the plain key instead.
std::string TintKey(const std::string& base, SDL_Color c) {
    return base + '#' +
           std::to_string((static_cast<unsigned>(c.r) << 24U) | (static_cast<unsigned>(c.g) << 16U) |
                          (static_cast<unsigned>(c.b) << 8U) | static_cast<unsigned>(c.a));
}

// Writes the base raster multiplied by the tint, alpha included (ARGB8888: bytes B, G,
// R, A), to `out` rows `pitch` bytes apart.
void TintInto(const SDL_Surface* base, SDL_Color tint, std::uint8_t* out, int pitch) {
    const unsigned mul[4] = {tint.b, tint.g, tint.r, tint.a};
    for (int y = 0; y < base->h; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(base->pixels) + y * base->pitch;
        auto* dst = out + y * pitch;
        for (int i = 0; i < base->w * 4; ++i) {
            // Adding 127 rounds to the nearest value: 100 under a tint of 127 gives 12827 / 255 =
            // 50, where plain division would give 49. A tint of 255 leaves the byte unchanged.
            dst[i] = static_cast<std::uint8_t>((src[i] * mul[i & 3] + 127U) / 255U);
        }
    }
}

// The caller owns the returned surface. The base stays untouched because it serves later tints of
// the same size.
SDL_Surface* Tinted(SDL_Surface* base, SDL_Color tint) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, base->w, base->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out == nullptr) return nullptr;
    TintInto(base, tint, static_cast<std::uint8_t*>(out->pixels), out->pitch);
    return out;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first: without it the subtraction would wrap for a short text and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Takes over the surface passed in: the result is either that same surface or a converted one,
// with the original freed. Null goes through, and a failed conversion also gives null, so callers
// must go on with the result alone.
SDL_Surface* ToArgb(SDL_Surface* surface) {
    if (surface == nullptr || surface->format->format == SDL_PIXELFORMAT_ARGB8888) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    return converted;
}

// For each row of the raster the columns that are not fully clear, as first | (end << 16):
// a blend need not look at the clear margins of a round picture or a glow.
std::unique_ptr<std::uint32_t[]> RowExtents(const SDL_Surface* surface) {
    // A row whose pixels 3 to 5 are not clear is stored as 3 | (6 << 16) = 393219; the end is
    // exclusive. Sixteen bits are enough for each half because rasters are requested at no more
    // than kMaxRaster a side.
    auto rows = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(surface->h));
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        int first = 0;
        while (first < surface->w && (row[first] >> 24U) == 0U) ++first;
        int end = surface->w;
        while (end > first && (row[end - 1] >> 24U) == 0U) --end;
        // In a clear row both ends met at the right edge; zero makes every such row read as the
        // same empty span.
        if (end == first) first = end = 0;
        rows[static_cast<std::size_t>(y)] =
            static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(end) << 16U);
    }
    return rows;
}

// True when no pixel lets anything through: such a picture is copied, not blended.
bool AllOpaque(const SDL_Surface* surface) {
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
    // Stopping at a quarter of the shorter side bounds the search and keeps the result worthwhile:
    // for 200x300 the inset goes up to 50, so the smallest rectangle tried is 100x200.
    const int limit = std::min(surface->w, surface->h) / 4;
    // Insets grow from zero, so the first success is the largest rectangle. A 200x300 panel with a
    // 3 pixel translucent rim fails at 0, 1 and 2 and returns {3, 3, 194, 294}. A failing inset
    // ends at its first translucent pixel.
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

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer, ResourceStore& resources, int pageSize,
                         std::size_t byteBudget)
    : renderer_(renderer), resources_(resources), pageSize_(pageSize), byteBudget_(byteBudget) {
    SDL_RendererInfo info{};
    // SDL's software textures begin zeroed, so CreatePageTexture can skip its clearing upload
    // there. If the renderer cannot be queried the flag stays false and pages are cleared by hand.
    texturesStartClear_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Made here, not on the first tinted picture: the software renderer clears its 16 MB
    // (about 9 ms), which was the first frame of the first level's intro.
    CreateScratch();
}

// Does nothing once the texture exists, so TintForThisFrame can call it each time and thereby
// retry after a failure in the constructor. The texture is not added to textureBytes_.
bool SpriteAtlas::CreateScratch() {
    if (scratch_.texture != nullptr) return true;
    scratch_.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                         kScratchSize, kScratchSize);
    if (scratch_.texture == nullptr) return false;
    SDL_SetTextureBlendMode(scratch_.texture, SDL_BLENDMODE_BLEND);
    return true;
}

// The renderer must still exist here, since SDL textures may not be destroyed after it. Clear
// keeps the scratch texture and the loaded sources, which is why they are released separately.
SpriteAtlas::~SpriteAtlas() {
    Clear();
    if (scratch_.texture != nullptr) SDL_DestroyTexture(scratch_.texture);
    for (auto& [name, source] : sources_) {
        if (source->bitmap != nullptr) SDL_FreeSurface(source->bitmap);
    }
}

int SpriteAtlas::RoundUpSize(int pixels) {
    // Small sprites are rasterised at their exact size so they blit pixel for pixel;
    // large ones in steps, so a scale animation of a big picture makes few rasters.
    pixels = std::clamp(pixels, 1, kMaxRaster);
    // 200 stays 200, 257 becomes 258 and 1025 becomes 1028. Zero and negative sizes were already
    // raised to 1.
    int step = 1;
    if (pixels > 256) step = 2;
    if (pixels > 1024) step = 4;
    return std::min(kMaxRaster, (pixels + step - 1) / step * step);
}

int SpriteAtlas::BucketSize(int pixels) {
    constexpr int kSmallest = 16;  // below this a raster costs next to nothing: exact
    pixels = std::clamp(pixels, 1, kMaxRaster);
    if (pixels <= kSmallest) return pixels;
    // The steps run 16, 20, 25, 32, 40, 50, 63, 79, 99, 124 and so on, so a picture growing from
    // 64 to 79 pixels needs one raster, and one of 100 pixels uses 124.
    int bucket = kSmallest;
    while (bucket < pixels) bucket = (bucket * 5 + 3) / 4;  // 1.25x, rounded up
    return std::min(kMaxRaster, bucket);
}

void SpriteAtlas::BeginFrame() {
    // The counter must move before the rest: the stamps of the last frame then lie below frame_,
    // which makes them evictable, and the pending_ test sees them as one frame old. In frame 10 a
    // size stamped 9 stays and one stamped 8 goes.
    ++frame_;
    refinedPixels_ = 0;
    scratch_.regions.clear();
    scratch_.cursorX = 0;
    scratch_.shelfY = 0;
    scratch_.shelfHeight = 0;
    // Sizes not drawn last frame are not at rest any more: forget them.
    std::erase_if(pending_, [this](const auto& item) { return item.second + 1 < frame_; });
    // Brings the total back under the budget after a frame that had to exceed it, now that nothing
    // is in use yet.
    EvictToFit(0);
}

// Invalidates every region handed out. Sources and the list of failed names stay, so pictures are
// rasterised again without reading their files.
void SpriteAtlas::Clear() {
    // Scratch keys contain the addresses of base surfaces. Those are freed next, and a later
    // raster could get the same address and match a stale entry.
    scratch_.regions.clear();
    for (auto& [key, base] : bases_) SDL_FreeSurface(base.surface);
    bases_.clear();
    for (auto& page : pages_) SDL_DestroyTexture(page->texture);
    pages_.clear();
    if (spare_ != nullptr) SDL_DestroyTexture(spare_->texture);
    spare_.reset();
    regions_.clear();
    pending_.clear();
    rastersOfSprite_.clear();
    textureBytes_ = 0;
    baseBytes_ = 0;
}

void SpriteAtlas::DropPage(Page* page) {
    for (auto it = regions_.begin(); it != regions_.end();) {
        if (it->second.page != page) {
            ++it;
            continue;
        }
        const std::string sprite = it->first.substr(0, it->first.rfind('@'));
        // The count covers regions, tinted ones included. At zero the sprite is forgotten, so
        // WantsExact treats it as new and grants an exact raster at once.
        if (auto known = rastersOfSprite_.find(sprite);
            known != rastersOfSprite_.end() && --known->second <= 0)
            rastersOfSprite_.erase(known);
        it = regions_.erase(it);
    }
    SDL_DestroyTexture(page->texture);
    textureBytes_ -= BytesOf(page->width, page->height);
    // This destroys the Page that `page` points to, so it has to come after the size has been read
    // and the regions that refer to it are gone.
    std::erase_if(pages_, [page](const auto& owned) { return owned.get() == page; });
}

// Frees memory until `extra` more bytes fit. This is an attempt, not a guarantee: callers go on
// with their allocation even if the total stays over the budget.
void SpriteAtlas::EvictToFit(std::size_t extra) {
    // The spare page goes first: it holds no picture.
    if (spare_ != nullptr && bytes() + extra > byteBudget_) {
        SDL_DestroyTexture(spare_->texture);
        textureBytes_ -= BytesOf(spare_->width, spare_->height);
        spare_.reset();
    }
    while (bytes() + extra > byteBudget_) {
        // The least recently used page or untinted raster not touched this frame.
        Page* oldestPage = nullptr;
        for (auto& page : pages_) {
            // Strictly older than this frame: regions of a page touched now may already be in the
            // caller's hands.
            if (page->lastUsed < frame_ && (oldestPage == nullptr || page->lastUsed < oldestPage->lastUsed))
                oldestPage = page.get();
        }
        auto oldestBase = bases_.end();
        for (auto it = bases_.begin(); it != bases_.end(); ++it) {
            if (it->second.lastUsed < frame_ &&
                (oldestBase == bases_.end() || it->second.lastUsed < oldestBase->second.lastUsed))
                oldestBase = it;
        }
        const bool haveBase = oldestBase != bases_.end();
        if (oldestPage == nullptr && !haveBase) return;  // all in use this frame: go over
        // On equal age the page goes and the base stays, because Make can pack a kept base again
        // without rasterising.
        if (oldestPage != nullptr && (!haveBase || oldestPage->lastUsed <= oldestBase->second.lastUsed)) {
            DropPage(oldestPage);
        } else {
            baseBytes_ -= BytesOf(oldestBase->second.surface->w, oldestBase->second.surface->h);
            SDL_FreeSurface(oldestBase->second.surface);
            bases_.erase(oldestBase);
        }
    }
}

// Both outcomes are remembered: a loaded source in sources_, a failure in failed_. A missing
// picture requested every frame is therefore logged once and does not reach the disk again.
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
        // The probe keeps the picture's proportions inside 64x64: one twice as wide as high comes
        // out at 64x32, giving 2. Whole pixels make the ratio approximate for uneven shapes.
        source->aspect = static_cast<float>(probe->w) / static_cast<float>(std::max(1, probe->h));
        SDL_FreeSurface(probe);
    } else {
        SDL_RWops* rw = SDL_RWFromConstMem(source->bytes.data(), static_cast<int>(source->bytes.size()));
        // The 1 lets SDL_image close `rw`, on failure too. The SVG loaders do not close it, so
        // those calls are followed by SDL_RWclose.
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

// The caller owns the result, which is null on failure and may be smaller than the box asked for,
// because the proportions are kept.
SDL_Surface* SpriteAtlas::Rasterise(Source& source, int width, int height) {
    ++rasterisations_;
    if (source.svg) {
        // The stream reads straight from source.bytes without a copy, so the string must not
        // change while it is open.
        SDL_RWops* rw = SDL_RWFromConstMem(source.bytes.data(), static_cast<int>(source.bytes.size()));
        SDL_Surface* surface = IMG_LoadSizedSVG_RW(rw, width, height);
        SDL_RWclose(rw);
        return ToArgb(surface);
    }
    // Bitmaps: scale to the size that keeps the picture's aspect inside width x height.
    const float fit = std::min(static_cast<float>(width) / static_cast<float>(source.bitmap->w),
                               static_cast<float>(height) / static_cast<float>(source.bitmap->h));
    // A 200x100 bitmap in a 64x64 box has fit 0.32 and becomes 64x32. Adding 0.5 rounds to the
    // nearest pixel, and the minimum of 1 keeps very thin pictures from vanishing.
    const int w = std::max(1, static_cast<int>(static_cast<float>(source.bitmap->w) * fit + 0.5F));
    const int h = std::max(1, static_cast<int>(static_cast<float>(source.bitmap->h) * fit + 0.5F));
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled == nullptr) return nullptr;
    // Copies colour and alpha as they are. Blending onto the empty target would darken translucent
    // pixels.
    SDL_SetSurfaceBlendMode(source.bitmap, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(source.bitmap, nullptr, scaled, nullptr);
    return scaled;
}

// Pass `cleared` as false only when the upload that follows covers the whole texture. The caller
// does the byte accounting.
SDL_Texture* SpriteAtlas::CreatePageTexture(int width, int height, bool cleared) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr) {
        engine::LogError("Sprite texture of {}x{} not made: {}", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (cleared && !texturesStartClear_) {
        // Start transparent: padding between rasters must never show old memory.
        std::vector<std::uint32_t> clear(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0U);
        SDL_UpdateTexture(texture, nullptr, clear.data(), width * 4);
    }
    return texture;
}

SpriteAtlas::Page* SpriteAtlas::NewPage(int width, int height, bool cleared) {
    // The spare was cleared and counted in textureBytes_ when it was made, so it changes hands
    // without eviction or further accounting.
    if (spare_ != nullptr && width == spare_->width && height == spare_->height) {
        spare_->lastUsed = frame_;
        pages_.push_back(std::move(spare_));
        return pages_.back().get();
    }
    // Room is made before the allocation, so that old and new textures do not add up to a needless
    // peak.
    EvictToFit(BytesOf(width, height));
    SDL_Texture* texture = CreatePageTexture(width, height, cleared);
    if (texture == nullptr) return nullptr;
    pages_.push_back(std::make_unique<Page>(Page{texture, width, height, 0, 0, 0, frame_}));
    textureBytes_ += BytesOf(width, height);
    return pages_.back().get();
}

// Moves the cost of making and clearing a page to a moment the caller picks. It evicts nothing for
// this: with 2048 pixel pages (16 MiB) it declines when less than that is free, and also when a
// spare is already waiting.
bool SpriteAtlas::PrepareSparePage() {
    if (spare_ != nullptr || bytes() + BytesOf(pageSize_, pageSize_) > byteBudget_) return false;
    SDL_Texture* texture = CreatePageTexture(pageSize_, pageSize_, true);
    if (texture == nullptr) return false;
    spare_ = std::make_unique<Page>(Page{texture, pageSize_, pageSize_, 0, 0, 0, frame_});
    textureBytes_ += BytesOf(pageSize_, pageSize_);
    return true;
}

// Only reads the surface, which stays the caller's. Gives nullopt when no texture could be made.
std::optional<SpriteAtlas::Entry> SpriteAtlas::Pack(SDL_Surface* surface) {
    const int w = surface->w + kPadding;
    const int h = surface->h + kPadding;
    Page* target = nullptr;
    // The padding counts here: with 1024 pixel pages a side of 510 still shares a page, while 511
    // makes 513 and gets its own texture.
    if (w > pageSize_ / 2 || h > pageSize_ / 2) {
        // Large pictures (the background) get a texture of their own.
        target = NewPage(surface->w, surface->h, false);
        if (target == nullptr) return std::nullopt;
        // Marks the page as full. If its size happens to equal pageSize_, the shelf search would
        // otherwise pack other pictures over this one.
        target->cursorX = target->width;
        target->shelfY = target->height;
        SDL_UpdateTexture(target->texture, nullptr, surface->pixels, surface->pitch);
        // The texture keeps blending: a fading copy of an opaque picture must still blend.
        const SDL_Rect whole{0, 0, surface->w, surface->h};
        return Entry{Region{target->texture, whole, target->width, target->height,
                            AllOpaque(surface) ? whole : OpaqueInterior(surface), ++serials_},
                     target};
    }
    // Shelf packing: fill a row left to right, open a new row under it when full.
    for (auto& owned : pages_) {
        Page& page = *owned;
        if (page.width != pageSize_ || page.height != pageSize_) continue;
        // The open shelf may still grow, as nothing lies beneath it: in a 1024 pixel page a shelf
        // at 900 with height 40 accepts a raster 100 high, since it ends at 1000.
        if (page.cursorX + w <= page.width && page.shelfY + std::max(page.shelfHeight, h) <= page.height) {
            target = &page;
            break;
        }
        if (page.shelfY + page.shelfHeight + h <= page.height) {
            // Closes the shelf. The space left at its right end is not used again until the page
            // is dropped.
            page.shelfY += page.shelfHeight;
            page.shelfHeight = 0;
            page.cursorX = 0;
            target = &page;
            break;
        }
    }
    if (target == nullptr) {
        target = NewPage(pageSize_, pageSize_, true);
        if (target == nullptr) return std::nullopt;
    }
    const SDL_Rect rect{target->cursorX, target->shelfY, surface->w, surface->h};
    SDL_UpdateTexture(target->texture, &rect, surface->pixels, surface->pitch);
    target->cursorX += w;
    target->shelfHeight = std::max(target->shelfHeight, h);
    // An older page needs this stamp, or a later allocation in the same frame could evict the
    // raster just packed.
    target->lastUsed = frame_;
    return Entry{
        Region{target->texture, rect, target->width, target->height, OpaqueInterior(surface), ++serials_},
        target};
}

// A hit also stamps the page, which protects the returned region for the rest of the frame.
const SpriteAtlas::Region* SpriteAtlas::Lookup(const std::string& key) {
    auto it = regions_.find(key);
    if (it == regions_.end()) return nullptr;
    it->second.page->lastUsed = frame_;
    return &it->second.region;
}

// Decides whether a size deserves its own raster by waiting for a second frame. A size first asked
// for in frame 10 is only noted; asked for again in frame 11 it counts as at rest. A picture that
// changes size each frame brings a new key each time and stays with the bucket rasters.
bool SpriteAtlas::WantsExact(std::string_view sprite, const std::string& key, int w, int h) {
    // A picture never rasterised before is most likely at rest (a screen being built).
    auto known = rastersOfSprite_.find(std::string(sprite));
    if (known == rastersOfSprite_.end() || known->second == 0) return true;
    auto [it, added] = pending_.try_emplace(key, frame_);
    const bool atRest = !added && it->second + 1 == frame_;
    // Stamped before the budget is checked, so a picture turned away below is still at rest in the
    // next frame and gets another chance.
    it->second = frame_;
    if (!atRest) return false;
    // Drawn at this size last frame too: worth an exact raster, a few per frame.
    if (refinedPixels_ > 0 &&
        refinedPixels_ + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > kRefinePixelsPerFrame)
        return false;
    // Three 700x700 pictures cost 490000 pixels each: two fit in the 1048576 of a frame and the
    // third waits. The first one passes whatever its size, or a very large picture would never
    // become sharp.
    refinedPixels_ += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    pending_.erase(it);
    return true;
}

// The region may have another size than the one asked for, so callers must scale it to their
// target. Null means the picture could not be loaded, rasterised or packed.
const SpriteAtlas::Region* SpriteAtlas::Get(std::string_view sprite, int pixelWidth, int pixelHeight,
                                            SDL_Color tint) {
    const int w = RoundUpSize(pixelWidth);
    const int h = RoundUpSize(pixelHeight);
    const std::string key = KeyOf(sprite, w, h);
    const std::string fullKey = IsWhite(tint) ? key : TintKey(key, tint);
    if (const Region* exact = Lookup(fullKey)) return exact;
    // A tint of a raster held at this size costs no rasterising: it is made exact at once.
    if (bases_.contains(key) || WantsExact(sprite, fullKey, w, h)) return Make(sprite, w, h, tint);
    return Make(sprite, BucketSize(pixelWidth), BucketSize(pixelHeight), tint);
}

const SpriteAtlas::Region* SpriteAtlas::Make(std::string_view sprite, int w, int h, SDL_Color tint) {
    const std::string key = KeyOf(sprite, w, h);
    const std::string fullKey = IsWhite(tint) ? key : TintKey(key, tint);
    // Get has looked up only the exact key, so a bucket raster made earlier is found here.
    if (const Region* cached = Lookup(fullKey)) return cached;

    SDL_Surface* base = nullptr;
    if (auto it = bases_.find(key); it != bases_.end()) {
        base = it->second.surface;
        // Pack may evict to make room; this stamp keeps it from freeing the base that is about to
        // be packed.
        it->second.lastUsed = frame_;
    } else {
        Source* source = LoadSource(sprite);
        if (source == nullptr) return nullptr;
        base = Rasterise(*source, w, h);
        if (base == nullptr) {
            engine::LogError("Sprite \"{}\" not drawn: rasterising at {}x{} failed: {}", sprite, w, h,
                             IMG_GetError());
            // Both steps are needed: LoadSource searches sources_ before failed_, so a source left
            // there would be rasterised, and logged, again at each request.
            failed_.insert(std::string(sprite));
            sources_.erase(std::string(sprite));
            return nullptr;
        }
        EvictToFit(BytesOf(base->w, base->h));
        // The map now owns the surface, and eviction or Clear frees it.
        bases_.emplace(key, Base{base, frame_, RowExtents(base)});
        baseBytes_ += BytesOf(base->w, base->h);
    }
    std::optional<Entry> entry;
    if (IsWhite(tint)) {
        entry = Pack(base);
    } else if (SDL_Surface* tinted = Tinted(base, tint)) {
        entry = Pack(tinted);
        SDL_FreeSurface(tinted);
    }
    // The base stays held after a failed pack, so the next attempt costs no rasterising.
    if (!entry) return nullptr;
    // Counted once per region, matching the decrement per region in DropPage.
    ++rastersOfSprite_[std::string(sprite)];
    return &regions_.insert_or_assign(fullKey, *entry).first->second.region;
}

// Looks for the exact untinted raster only and makes nothing. It does not stamp the page either,
// so the result is not protected from an eviction later in the frame.
const SpriteAtlas::Region* SpriteAtlas::Find(std::string_view sprite, int pixelWidth, int pixelHeight) const {
    const auto it = regions_.find(KeyOf(sprite, RoundUpSize(pixelWidth), RoundUpSize(pixelHeight)));
    return it != regions_.end() ? &it->second.region : nullptr;
}

// Makes the exact raster at once, without the two-frame wait or the pixel budget of WantsExact.
bool SpriteAtlas::Prepare(std::string_view sprite, int pixelWidth, int pixelHeight) {
    const int w = RoundUpSize(pixelWidth);
    const int h = RoundUpSize(pixelHeight);
    return Lookup(KeyOf(sprite, w, h)) != nullptr ||
           Make(sprite, w, h, SDL_Color{255, 255, 255, 255}) != nullptr;
}

// Makes the raster that Get falls back on while a size is changing. It also marks the sprite as
// known, so the first Get at a new size uses this bucket instead of rasterising exactly.
bool SpriteAtlas::PrepareChanging(std::string_view sprite, int pixelWidth, int pixelHeight) {
    return Make(sprite, BucketSize(pixelWidth), BucketSize(pixelHeight), SDL_Color{255, 255, 255, 255}) !=
           nullptr;
}

// For tints that change from frame to frame: only the plain raster enters the pages, and the
// tinted copy lives in the scratch texture until the next BeginFrame. With a tint, null can also
// mean that the plain region exists but no tinted copy could be made.
const SpriteAtlas::Region* SpriteAtlas::GetForThisFrame(std::string_view sprite, int pixelWidth,
                                                        int pixelHeight, SDL_Color tint) {
    const Region* plain = Get(sprite, pixelWidth, pixelHeight);
    if (plain == nullptr || IsWhite(tint)) return plain;
    // The untinted raster the plain region was packed from: the exact size or the bucket.
    SDL_Surface* base = nullptr;
    for (const std::string& key : {KeyOf(sprite, RoundUpSize(pixelWidth), RoundUpSize(pixelHeight)),
                                   KeyOf(sprite, BucketSize(pixelWidth), BucketSize(pixelHeight))}) {
        auto it = bases_.find(key);
        // The sizes must agree because pages and bases are evicted separately: the exact region
        // may outlive its base while a bucket base of the same sprite is still held.
        if (it != bases_.end() && it->second.surface->w == plain->rect.w &&
            it->second.surface->h == plain->rect.h) {
            base = it->second.surface;
            it->second.lastUsed = frame_;
            break;
        }
    }
    return base != nullptr ? TintForThisFrame(base, tint) : nullptr;
}

// Rasterises nothing: the result is empty unless the exact size is held. The stamp keeps the
// surface and its row extents from being evicted during this frame.
SpriteAtlas::Pixels SpriteAtlas::UntintedPixels(std::string_view sprite, int pixelWidth, int pixelHeight) {
    auto it = bases_.find(KeyOf(sprite, RoundUpSize(pixelWidth), RoundUpSize(pixelHeight)));
    if (it == bases_.end()) return {};
    it->second.lastUsed = frame_;
    return Pixels{it->second.surface, it->second.rows.get()};
}

const SpriteAtlas::Region* SpriteAtlas::TintForThisFrame(const SDL_Surface* base, SDL_Color tint) {
    constexpr int kLargest = 512;  // bigger pictures are drawn modulated, as before
    if (base == nullptr || base->w > kLargest || base->h > kLargest) return nullptr;
    // The address identifies the raster only while it is alive, so the caller must have stamped
    // the base in this frame.
    const std::string fullKey = TintKey(std::to_string(reinterpret_cast<std::uintptr_t>(base)), tint);
    if (auto it = scratch_.regions.find(fullKey); it != scratch_.regions.end()) return &it->second;

    if (!CreateScratch()) return nullptr;
    // Shelf packing, as in the pages; a full scratch gives nothing until the next frame.
    const int w = base->w + kPadding;
    const int h = base->h + kPadding;
    if (scratch_.cursorX + w > kScratchSize) {
        scratch_.shelfY += scratch_.shelfHeight;
        scratch_.shelfHeight = 0;
        scratch_.cursorX = 0;
    }
    if (scratch_.shelfY + h > kScratchSize) return nullptr;
    const SDL_Rect rect{scratch_.cursorX, scratch_.shelfY, base->w, base->h};
    // The buffer is kept between calls and its rows are packed tightly, hence the pitch of base->w
    // * 4 in both calls below.
    scratch_.buffer.resize(static_cast<std::size_t>(base->w) * static_cast<std::size_t>(base->h));
    TintInto(base, tint, reinterpret_cast<std::uint8_t*>(scratch_.buffer.data()), base->w * 4);
    SDL_UpdateTexture(scratch_.texture, &rect, scratch_.buffer.data(), base->w * 4);
    scratch_.cursorX += w;
    scratch_.shelfHeight = std::max(scratch_.shelfHeight, h);
    ++scratchTints_;
    // The opaque area is left empty rather than searched for, as the copy lasts a single frame.
    // The fresh serial sets it apart from whatever occupied the same rectangle before.
    return &scratch_.regions
                .emplace(fullKey, Region{scratch_.texture, rect, kScratchSize, kScratchSize, {}, ++serials_})
                .first->second;
}

std::optional<SDL_Point> SpriteAtlas::NaturalSize(std::string_view sprite) {
    Source* source = LoadSource(sprite);
    if (source == nullptr) return std::nullopt;
    // A width of zero means not measured yet. An SVG is rasterised in full for this once, and the
    // size is then kept with the source.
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

// Width divided by height, known as soon as the source is loaded. The first call for a picture
// therefore reads and decodes its file.
std::optional<float> SpriteAtlas::AspectRatio(std::string_view sprite) {
    Source* source = LoadSource(sprite);
    if (source == nullptr) return std::nullopt;
    return source->aspect;
}

}  // namespace platform::sdl
