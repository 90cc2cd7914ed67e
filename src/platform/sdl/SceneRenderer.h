#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/PicturePreparer.h"
#include "platform/sdl/CanvasViewport.h"
#include "platform/sdl/LayerBase.h"
#include "platform/sdl/RotatedLayerCopy.h"
#include "platform/sdl/SpriteAtlas.h"
#include "platform/sdl/LabelText.h"
#include "platform/sdl/TextRenderer.h"

namespace engine {
class Image;
class Label;
class Node;
class World;
}  // namespace engine

namespace platform {
class ResourceStore;
}

namespace platform::sdl {

// Draws a world's node tree with an SDL renderer: roots in order, children in sibling
// order (later on top). Images are tinted, faded by every CanvasGroup above them, rotated
// and scaled by their node's world matrix, and cut to their fill amount; labels are laid
// out by the TextRenderer. Rectangles are texture copies (pixel for pixel where the
// raster has the drawn size); skewed quads and radial fills go out as geometry. Sliced
// images are drawn as nine pieces of one raster made at the size that keeps their corners
// pixel for pixel. Nodes with an enabled RectMask (and those for which `clipsChildren`
// answers true) cut the drawing of their subtree to their rectangle (its bounding box on
// the surface when rotated), nested masks to the intersection. Its work is in files by
// job: SceneRenderer.cpp (the walk), SceneRendererPictures.cpp (images and labels as
// quads), SceneRendererCopies.cpp (the copies, fills and geometry), SceneRendererLayer.cpp
// (turned layers) and SceneRendererPrepare.cpp (rasters made ahead).
class SceneRenderer : public engine::PicturePreparer {
public:
    struct Stats {
        int quads = 0;
        int batches = 0;  // texture switches (runs of draws from one texture)
        int labels = 0;
        int keptLayerParts = 0;  // parts of a turned layer copied from its kept base
        int ownBlends = 0;       // copies blended by the renderer itself (ownBlend)
    };

    SceneRenderer(SDL_Renderer* renderer, ResourceStore& resources);
    ~SceneRenderer() override;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // A new output size: rasters made for the old one are dropped.
    void SetViewport(const CanvasViewport& viewport);
    [[nodiscard]] const CanvasViewport& viewport() const { return viewport_; }
    // Clears the surface (letterbox colour outside the canvas) and draws every root.
    void Draw(const engine::World& world);

    // Rasterises a picture for its drawn size on this viewport before it is first drawn,
    // and its tinted copy for a colour other than white.
    void Prepare(std::string_view sprite, engine::Vec2 canvasSize, bool preserveAspect,
                 engine::Color tint) override;
    // The rest raster (and its tint), the size buckets the animation's sizes fall in and
    // the exact rasters of sizes it holds two frames running (the atlas makes those at
    // once), sized as DrawImage and DrawSliced size them.
    void PrepareImage(const engine::Image& image, const engine::Node& node, float restScale,
                      std::span<const float> frameScales) override;
    // The label's text block at its rest size, which DrawLabel also draws from (scaled)
    // while an animation scales the label.
    void PrepareLabel(const engine::Label& label, const engine::Node& node, float restScale) override;
    // The atlas's spare texture (SpriteAtlas::PrepareSparePage).
    bool PrepareSpace() override { return atlas_.PrepareSparePage(); }
    // Counts the viewports set: each drops every raster prepared before.
    [[nodiscard]] std::uint64_t generation() const override { return viewportsSet_; }

    [[nodiscard]] const Stats& lastFrame() const { return stats_; }
    [[nodiscard]] SpriteAtlas& atlas() { return atlas_; }
    [[nodiscard]] TextRenderer& text() { return text_; }

    std::function<bool(const engine::Node&)> clipsChildren;
    // Draw rotated subtrees upright into a texture and rotate that once (for the software
    // renderer, which rotates every copy separately).
    bool layerRotations = false;
    // Software: start a turned layer from a kept copy of its leading parts that drew the
    // same last frame (LayerBase) instead of drawing them again.
    bool keepLayerBase = true;
    bool software = false;
    // Software: the surface the renderer draws on when no target texture is set (ARGB8888
    // or RGB888), asked once a frame; a turned layer is blended straight into its pixels.
    // Unset or nullptr: the copy goes through a texture.
    std::function<SDL_Surface*()> screenSurface;
    // Software: pictures copied upright at their raster's size into a turned layer (a
    // board's fading cells) are blended by the renderer into the layer's pixels after it
    // reads them back, and the turned copy into screenSurface's pixels (PixelBlend: the
    // bytes SDL's blitter gives, without its per-pixel modulated path). False: SDL does both.
    bool ownBlend = true;
    engine::Color letterboxColor = engine::Color::Rgba8(4, 6, 12);
    engine::Color canvasColor = engine::Color::Rgba8(11, 15, 30);

private:
    // What Visit reads of a node's components: its first image and label, whether it
    // masks its subtree, and the alpha its canvas groups leave.
    struct Parts {
        const engine::Image* image = nullptr;
        const engine::Label* label = nullptr;
        bool masks = false;
        float alpha = 1.0F;
    };
    static Parts ReadParts(const engine::Node& node, float alpha);
    // The last node of the subtree in drawing order whose picture hides the whole area
    // (an opaque raster at full strength, upright, unclipped), or nullptr.
    const engine::Node* LastCover(const engine::Node& node, const engine::Matrix2D& parent, float alpha,
                                  const SDL_Rect& area);
    bool Covers(const engine::Image& image, const engine::Node& node, const engine::Matrix2D& m, float alpha,
                const SDL_Rect& area);
    void Visit(const engine::Node& node, const engine::Matrix2D& parent, float alpha, const SDL_Rect& clip);
    void DrawImage(const engine::Image& image, const engine::Node& node, const engine::Matrix2D& m,
                   float alpha);
    void DrawSliced(const engine::Image& image, const engine::Node& node, const engine::Matrix2D& m,
                    const engine::Rect& r, SDL_Color color);
    void DrawLabel(const engine::Label& label, const engine::Node& node, const engine::Matrix2D& m,
                   float alpha);
    // Draws a quad: local corners of `r`, texture coordinates u0..u1, v0..v1 (v down).
    // Rectangles (rotated or not) are plain texture copies; skewed ones go through geometry.
    // `pixels`, when not empty, is the untinted raster in memory the texture region holds
    // and `color` its tint: in a turned layer the copy may be blended by the renderer.
    void Quad(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float u0, float v0,
              float u1, float v1, SDL_Color color, const SDL_Rect* opaque = nullptr,
              SpriteAtlas::Pixels pixels = {});
    void QueueGeometry(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float u0,
                       float v0, float u1, float v1, SDL_Color color);
    void Radial(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float fill, float u0,
                float v0, float u1, float v1, SDL_Color color);
    // A texture of w x h pixels of the colour (its alpha left out), kept for the next
    // frames; nullptr when it cannot be made.
    SDL_Texture* Solid(int w, int h, SDL_Color color);
    void Use(SDL_Texture* texture);
    void Flush();
    void SetClip(const SDL_Rect& clip);
    // Whether the node's subtree is drawn upright into the layer and copied turned once.
    [[nodiscard]] bool DrawsAsLayer(const engine::Node& node, const engine::Matrix2D& m) const;
    void DrawLayer(const engine::Node& node, const engine::Matrix2D& parent, const engine::Matrix2D& m,
                   float alpha, const engine::Image* image, const engine::Label* label, const SDL_Rect& clip);
    // The recording of the layer's leading parts (LayerBase): ends a part, and stops the
    // recording once a part differs from last frame's, drawing what was recorded.
    void EndBasePart();
    void SettleBase();
    // Grows the rectangle drawn in the layer by `r` under `m` (surface pixels).
    void NoteLayerDrawing(const engine::Matrix2D& m, const engine::Rect& r);
    // The layer's copies left to blend into its pixels once they are read back, drawn by
    // SDL now (in order) when something SDL draws must come after them.
    void DrawTailBySdl();
    // Blends the layer's left copies into the pixels read back from `drawn`.
    void BlendTail(const SDL_Rect& drawn);
    // True once the node has been drawn in this colour for a few frames in a row.
    bool IsSteady(const engine::Node& node, SDL_Color color);

    struct Steady {
        SDL_Color color{};
        int frames = 0;
        std::uint64_t seen = 0;
    };
    static constexpr int kSteadyFrames = 2;
    struct SolidFill {
        int w = 0;
        int h = 0;
        Uint32 rgb = 0;
        SDL_Texture* texture = nullptr;
        std::uint64_t used = 0;
    };
    static constexpr float kSolidMinPixels = 64.0F * 64.0F;
    static constexpr std::size_t kSolidFills = 4;

    SDL_Renderer* renderer_;
    CanvasViewport viewport_;
    std::uint64_t viewportsSet_ = 0;
    SpriteAtlas atlas_;
    TextRenderer text_;
    LabelText labels_{text_};
    SDL_Texture* batchTexture_ = nullptr;
    SDL_Texture* lastTexture_ = nullptr;
    SDL_Texture* layer_ = nullptr;
    int layerWidth_ = 0;
    int layerHeight_ = 0;
    bool inLayer_ = false;
    // This frame's cover: nodes drawn before it are hidden and skipped.
    const engine::Node* cover_ = nullptr;
    SDL_Rect layerDrawn_{};  // what the layer being drawn covers, in its pixels
    RotatedLayerCopy rotatedCopy_;
    LayerBase layerBase_;
    bool recordingBase_ = false;
    // A copy of a raster in memory, left to blend into the layer's pixels (see ownBlend).
    struct TailCopy {
        LayerBase::Command command;  // as Quad took it, to draw it by SDL after all
        int x = 0;                   // where its top-left pixel goes in the layer
        int y = 0;
        SDL_Rect clip{};
    };
    std::vector<TailCopy> tail_;
    bool tailOpen_ = false;    // the layer being drawn leaves its raster copies to the tail
    bool drawNow_ = false;     // this copy goes to SDL now (kept in the layer's base, or the tail drawn)
    SDL_Rect layerClip_{};     // the clip within the layer being drawn
    std::uint64_t content_ = 0;  // the serial of the raster the next Quad copies from
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    Stats stats_;
    std::unordered_map<std::uint64_t, Steady> steady_;
    std::vector<SolidFill> solids_;  // the see-through rectangles' textures
    std::uint64_t frame_ = 1;
};

}  // namespace platform::sdl
