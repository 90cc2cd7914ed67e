#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OffscreenCanvas.h"
#include "engine/Log.h"
#include "platform/headless/MemoryResourceStore.h"
#include "platform/sdl/SpriteAtlas.h"

using platform::sdl::SpriteAtlas;

namespace {

class SpriteAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qm-atlas-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        Write("square.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">)"
              R"(<rect width="100" height="50" fill="#ffffff"/></svg>)");
        Write("broken.svg", "this is not a picture");
        Write("panel.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 200 200">)"
              R"(<rect width="200" height="200" rx="40" ry="40" fill="#ffffff"/></svg>)");
        resources_.PutPath("Sprites/panel", (dir_ / "panel.svg").string());
        resources_.PutPath("Sprites/square", (dir_ / "square.svg").string());
        resources_.PutPath("Sprites/broken", (dir_ / "broken.svg").string());
        resources_.PutPath("Sprites/bg", AssetsDir() + "/Sprites/background.svg");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

    std::filesystem::path dir_;
    platform::MemoryResourceStore resources_;
    OffscreenCanvas canvas_{64, 64};
};

}  // namespace

TEST_F(SpriteAtlasTest, RastersAtTheDrawnSizeKeepingTheAspectAndCachesThem) {
    SpriteAtlas atlas(canvas_.renderer(), resources_);
    const auto* wide = atlas.Get("Sprites/square", 80, 80);
    ASSERT_NE(wide, nullptr);
    EXPECT_NEAR(wide->rect.w, 80, 1);
    EXPECT_NEAR(wide->rect.h, 40, 1);
    EXPECT_EQ(atlas.Get("Sprites/square", 80, 80), wide);   // cached
    EXPECT_NE(atlas.Get("Sprites/square", 120, 60), wide);  // another size, another raster
    ASSERT_TRUE(atlas.AspectRatio("Sprites/square").has_value());
    EXPECT_NEAR(*atlas.AspectRatio("Sprites/square"), 2.0F, 0.05F);
    // Many small sprites share one texture.
    for (int size = 10; size < 60; ++size) ASSERT_NE(atlas.Get("Sprites/square", size, size), nullptr);
    EXPECT_EQ(atlas.pageCount(), 1U);
    EXPECT_EQ(atlas.Get("Sprites/square", 30, 30)->texture, atlas.Get("Sprites/square", 31, 31)->texture);
    // A full-screen picture gets a texture of its own.
    const auto* bg = atlas.Get("Sprites/bg", 1440, 2560);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(atlas.pageCount(), 2U);
    EXPECT_EQ(bg->rect.h, 2560);
}

TEST_F(SpriteAtlasTest, TintIsBakedIntoItsOwnRaster) {
    SpriteAtlas atlas(canvas_.renderer(), resources_);
    const auto* white = atlas.Get("Sprites/square", 40, 20);
    const auto* red = atlas.Get("Sprites/square", 40, 20, SDL_Color{255, 0, 0, 128});
    ASSERT_NE(white, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_NE(white, red);
    // Copy the tinted raster onto black and look at it.
    SDL_SetRenderDrawColor(canvas_.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(canvas_.renderer());
    const SDL_Rect dst{0, 0, red->rect.w, red->rect.h};
    SDL_RenderCopy(canvas_.renderer(), red->texture, &red->rect, &dst);
    const SDL_Color c = canvas_.Pixel(20, 10);
    EXPECT_TRUE(Near(c, SDL_Color{128, 0, 0, 255}, 3)) << Describe(c);
}

TEST_F(SpriteAtlasTest, AChangingTintIsBakedForOneFrameLikeAKeptOne) {
    SpriteAtlas atlas(canvas_.renderer(), resources_);
    const SDL_Color tint{255, 0, 0, 128};
    const auto* kept = atlas.Get("Sprites/square", 40, 20, tint);
    const auto* fleeting = atlas.GetForThisFrame("Sprites/square", 40, 20, tint);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(fleeting, nullptr);
    EXPECT_NE(fleeting->texture, kept->texture);
    EXPECT_EQ(fleeting->rect.w, kept->rect.w);
    EXPECT_EQ(fleeting->rect.h, kept->rect.h);
    EXPECT_EQ(atlas.GetForThisFrame("Sprites/square", 40, 20, tint), fleeting);  // once a frame
    const std::size_t rasters = atlas.rasterisations();
    // The two draw the same pixels.
    const auto drawn = [&](const SpriteAtlas::Region* region) {
        SDL_SetRenderDrawColor(canvas_.renderer(), 0, 0, 0, 255);
        SDL_RenderClear(canvas_.renderer());
        const SDL_Rect dst{0, 0, region->rect.w, region->rect.h};
        SDL_RenderCopy(canvas_.renderer(), region->texture, &region->rect, &dst);
        return canvas_.Pixel(20, 10);
    };
    const SDL_Color a = drawn(kept);
    const SDL_Color b = drawn(fleeting);
    EXPECT_TRUE(Near(a, b, 0)) << Describe(a) << " vs " << Describe(b);
    // The next frame's tints take the same place; nothing was rasterised again. The
    // frame's regions are gone after BeginFrame, so the place is kept by value.
    const SDL_Rect place = fleeting->rect;
    atlas.BeginFrame();
    const auto* next = atlas.GetForThisFrame("Sprites/square", 40, 20, SDL_Color{0, 255, 0, 64});
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->rect.x, place.x);
    EXPECT_EQ(next->rect.y, place.y);
    EXPECT_EQ(atlas.rasterisations(), rasters);
    EXPECT_EQ(atlas.scratchTints(), 2U);
    // Big pictures are left to a modulated copy.
    EXPECT_EQ(atlas.GetForThisFrame("Sprites/square", 1200, 600, tint), nullptr);
}

TEST_F(SpriteAtlasTest, MissingAndBrokenPicturesAreLoggedOnceAndDrawNothing) {
    SpriteAtlas atlas(canvas_.renderer(), resources_);
    engine::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(atlas.Get("Sprites/nothing", 10, 10), nullptr);
        EXPECT_EQ(atlas.Get("Sprites/broken", 10, 10), nullptr);
    }
    ASSERT_EQ(log.lines().size(), 2U);
    EXPECT_TRUE(log.Contains("Sprites/nothing"));
    EXPECT_TRUE(log.Contains("Sprites/broken"));
    EXPECT_NE(atlas.Get("Sprites/square", 10, 10), nullptr);  // the rest still works
}

TEST_F(SpriteAtlasTest, AScaleAnimationReusesAFewBucketRastersAndRestsSharp) {
    SpriteAtlas atlas(canvas_.renderer(), resources_);
    ASSERT_NE(atlas.Get("Sprites/square", 200, 200), nullptr);  // first sight: exact
    const std::size_t before = atlas.rasterisations();
    // One frame per size, growing from half to full size as a board's intro does.
    for (int size = 100; size <= 200; size += 2) {
        atlas.BeginFrame();
        const auto* region = atlas.Get("Sprites/square", size, size);
        ASSERT_NE(region, nullptr);
        EXPECT_GE(region->rect.w, size);        // never smaller than drawn: stays sharp
        EXPECT_LE(region->rect.w, size * 5 / 4 + 1);
    }
    EXPECT_LE(atlas.rasterisations() - before, 5U);
    // At rest the picture is rasterised at exactly its drawn size again.
    for (int frame = 0; frame < 2; ++frame) {
        atlas.BeginFrame();
        ASSERT_NE(atlas.Get("Sprites/square", 150, 150), nullptr);
    }
    atlas.BeginFrame();
    EXPECT_EQ(atlas.Get("Sprites/square", 150, 150)->rect.w, 150);
}

TEST_F(SpriteAtlasTest, TheByteBudgetDropsTheLeastRecentlyUsedNeverThisFramesSprites) {
    // Each 200x200 picture takes a texture of its own (160 kB) and keeps its raster
    // (160 kB): the budget holds two pictures and a little.
    for (const char* name : {"Sprites/p1", "Sprites/p2", "Sprites/p3", "Sprites/p4"})
        resources_.PutPath(name, (dir_ / "panel.svg").string());
    SpriteAtlas atlas(canvas_.renderer(), resources_, 256, 700000);
    auto place = [&atlas](const char* sprite) {
        const auto* region = atlas.Get(sprite, 200, 200);
        return region == nullptr ? nullptr : region->texture;
    };
    atlas.BeginFrame();
    SDL_Texture* first = place("Sprites/p1");
    atlas.BeginFrame();
    ASSERT_NE(place("Sprites/p2"), nullptr);
    atlas.BeginFrame();
    ASSERT_EQ(place("Sprites/p1"), first);  // used again: p2 is now the least recent
    ASSERT_NE(place("Sprites/p3"), nullptr);
    EXPECT_LE(atlas.bytes(), atlas.byteBudget());
    EXPECT_EQ(atlas.rasterCount(), 2U);  // p2 was dropped; p1 and p3 stay
    std::size_t count = atlas.rasterisations();
    EXPECT_EQ(place("Sprites/p1"), first);  // kept, not rasterised again
    EXPECT_EQ(atlas.rasterisations(), count);

    // However much one frame draws, nothing drawn in it is dropped (the budget bends)...
    atlas.BeginFrame();
    std::vector<SDL_Texture*> drawn;
    for (const char* name : {"Sprites/p1", "Sprites/p2", "Sprites/p3", "Sprites/p4"}) drawn.push_back(place(name));
    EXPECT_GT(atlas.bytes(), atlas.byteBudget());
    EXPECT_EQ(atlas.rasterCount(), 4U);
    count = atlas.rasterisations();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const std::string name = "Sprites/p" + std::to_string(i + 1);
        EXPECT_EQ(place(name.c_str()), drawn[i]) << name;
    }
    EXPECT_EQ(atlas.rasterisations(), count);
    // ...and the next frame shrinks back to it.
    atlas.BeginFrame();
    EXPECT_LE(atlas.bytes(), atlas.byteBudget());
}

TEST_F(SpriteAtlasTest, ASparePageMadeAheadTakesTheNextPicturesThatFitNoPage) {
    // 256x256 pages hold a few pictures of about 120x60.
    SpriteAtlas atlas(canvas_.renderer(), resources_, 256);
    ASSERT_NE(atlas.Get("Sprites/square", 120, 60), nullptr);
    EXPECT_TRUE(atlas.PrepareSparePage());
    EXPECT_FALSE(atlas.PrepareSparePage());  // one is held already
    EXPECT_EQ(atlas.pageCount(), 1U);
    const std::size_t withSpare = atlas.bytes();
    const SpriteAtlas::Region* opener = nullptr;
    for (int i = 1; i < 40 && atlas.pageCount() == 1; ++i) {
        ASSERT_TRUE(atlas.Prepare("Sprites/square", 120, 60 + i));
        opener = atlas.Find("Sprites/square", 120, 60 + i);
    }
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(atlas.pageCount(), 2U);
    EXPECT_FALSE(atlas.hasSparePage());
    EXPECT_EQ(opener->rect.x, 0);
    EXPECT_EQ(opener->rect.y, 0);
    EXPECT_LT(atlas.bytes() - withSpare, 256U * 256U * 4U);  // only the new picture's raster
    // The padding beside and under the picture is clear: copied onto red, it leaves red.
    SDL_SetRenderDrawColor(canvas_.renderer(), 255, 0, 0, 255);
    SDL_RenderClear(canvas_.renderer());
    const SDL_Rect right{opener->rect.x + opener->rect.w, opener->rect.y, 2, 60};
    const SDL_Rect under{opener->rect.x, opener->rect.y + opener->rect.h, 60, 2};
    const SDL_Rect to{0, 0, 60, 60};
    SDL_RenderCopy(canvas_.renderer(), opener->texture, &right, &to);
    EXPECT_TRUE(Near(canvas_.Pixel(30, 30), SDL_Color{255, 0, 0, 255}, 0)) << Describe(canvas_.Pixel(30, 30));
    SDL_RenderCopy(canvas_.renderer(), opener->texture, &under, &to);
    EXPECT_TRUE(Near(canvas_.Pixel(30, 30), SDL_Color{255, 0, 0, 255}, 0)) << Describe(canvas_.Pixel(30, 30));
    EXPECT_TRUE(atlas.PrepareSparePage());  // the next one
}

TEST_F(SpriteAtlasTest, TheSparePageFitsTheBudgetOrIsNotMadeAndGoesFirstWhenRoomIsWanted) {
    // A page is 262 kB, a 120x60 raster 29 kB: no room for a spare beside the first page.
    SpriteAtlas tight(canvas_.renderer(), resources_, 256, 300000);
    ASSERT_NE(tight.Get("Sprites/square", 120, 60), nullptr);
    EXPECT_FALSE(tight.PrepareSparePage());
    EXPECT_FALSE(tight.hasSparePage());

    // Room for a spare; then a 200x200 picture (a page of its own and its raster, 320 kB)
    // is over budget: the spare goes, not the page of an earlier frame.
    resources_.PutPath("Sprites/p1", (dir_ / "panel.svg").string());
    SpriteAtlas atlas(canvas_.renderer(), resources_, 256, 700000);
    ASSERT_NE(atlas.Get("Sprites/square", 120, 60), nullptr);
    ASSERT_TRUE(atlas.PrepareSparePage());
    atlas.BeginFrame();
    ASSERT_NE(atlas.Get("Sprites/p1", 200, 200), nullptr);
    EXPECT_FALSE(atlas.hasSparePage());
    EXPECT_EQ(atlas.rasterCount(), 2U);
    EXPECT_LE(atlas.bytes(), atlas.byteBudget());
}

TEST_F(SpriteAtlasTest, BigPanelsKnowTheirOpaqueMiddle) {
    SpriteAtlas atlas(canvas_.renderer(), resources_);
    const auto* panel = atlas.Get("Sprites/panel", 200, 200);
    ASSERT_NE(panel, nullptr);
    // Rounded corners of radius 40 leave the middle opaque from about 12 px in.
    EXPECT_GT(panel->opaque.x, 8);
    EXPECT_LT(panel->opaque.x, 16);
    EXPECT_EQ(panel->opaque.w, 200 - 2 * panel->opaque.x);
    const auto* square = atlas.Get("Sprites/square", 300, 150);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->opaque.x, 0);
    EXPECT_EQ(square->opaque.w, square->rect.w);
    EXPECT_EQ(atlas.Get("Sprites/panel", 60, 60)->opaque.w, 0);  // small rasters are blended whole
}

TEST(SpriteAtlasSizes, BucketsGrowBy125xAndNeverShrinkTheSize) {
    EXPECT_EQ(SpriteAtlas::BucketSize(0), 1);
    EXPECT_EQ(SpriteAtlas::BucketSize(12), 12);
    EXPECT_EQ(SpriteAtlas::BucketSize(100000), 4096);
    for (int size = 17; size < 4096; size += 7) {
        const int bucket = SpriteAtlas::BucketSize(size);
        EXPECT_GE(bucket, size);
        EXPECT_LE(bucket, size * 5 / 4 + 1) << size;
    }
}

TEST(SpriteAtlasSizes, SmallSizesAreExactLargeOnesStepped) {
    EXPECT_EQ(SpriteAtlas::RoundUpSize(0), 1);
    EXPECT_EQ(SpriteAtlas::RoundUpSize(37), 37);
    EXPECT_EQ(SpriteAtlas::RoundUpSize(256), 256);
    EXPECT_EQ(SpriteAtlas::RoundUpSize(257), 258);
    EXPECT_EQ(SpriteAtlas::RoundUpSize(1025), 1028);
    EXPECT_EQ(SpriteAtlas::RoundUpSize(100000), 4096);
}
