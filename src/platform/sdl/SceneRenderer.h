#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "platform/sdl/CanvasViewport.h"
#include "platform/sdl/SpriteAtlas.h"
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
// out by the TextRenderer. Consecutive quads from one texture go out as one geometry
// call. Nodes for which `clipsChildren` answers true cut their subtree to their rectangle.
class SceneRenderer {
public:
    struct Stats {
        int quads = 0;
        int batches = 0;  // geometry calls, i.e. texture switches + 1
        int labels = 0;
    };

    SceneRenderer(SDL_Renderer* renderer, ResourceStore& resources);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // A new output size: rasters made for the old one are dropped.
    void SetViewport(const CanvasViewport& viewport);
    [[nodiscard]] const CanvasViewport& viewport() const { return viewport_; }
    // Clears the surface (letterbox colour outside the canvas) and draws every root.
    void Draw(const engine::World& world);

    [[nodiscard]] const Stats& lastFrame() const { return stats_; }
    [[nodiscard]] SpriteAtlas& atlas() { return atlas_; }
    [[nodiscard]] TextRenderer& text() { return text_; }

    std::function<bool(const engine::Node&)> clipsChildren;
    engine::Color letterboxColor = engine::Color::Rgba8(4, 6, 12);
    engine::Color canvasColor = engine::Color::Rgba8(11, 15, 30);

private:
    void Visit(const engine::Node& node, const engine::Matrix2D& parent, float alpha, const SDL_Rect& clip);
    void DrawImage(const engine::Image& image, const engine::Node& node, const engine::Matrix2D& m, float alpha);
    void DrawLabel(const engine::Label& label, const engine::Node& node, const engine::Matrix2D& m, float alpha);
    // Queues a quad: local corners of `r`, texture coordinates u0..u1, v0..v1 (v down).
    void Quad(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float u0, float v0, float u1,
              float v1, SDL_Color color);
    void Radial(SDL_Texture* texture, const engine::Matrix2D& m, const engine::Rect& r, float fill, float u0, float v0,
                float u1, float v1, SDL_Color color);
    void Use(SDL_Texture* texture);
    void Flush();
    void SetClip(const SDL_Rect& clip);

    SDL_Renderer* renderer_;
    CanvasViewport viewport_;
    SpriteAtlas atlas_;
    TextRenderer text_;
    SDL_Texture* batchTexture_ = nullptr;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    Stats stats_;
};

}  // namespace platform::sdl
