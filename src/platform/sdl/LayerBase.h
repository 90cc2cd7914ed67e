#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Math.h"
#include "platform/sdl/SpriteAtlas.h"

namespace platform::sdl {

// What a turned layer's drawing starts with, kept from frame to frame for the software
// renderer: a turning board's frame and flat cells do not change while its cells fly
// and fade over them. The layer's leading parts (the node's own picture, then each
// child's subtree, in drawing order) are recorded instead of drawn, up to the first part
// whose drawing differs from last frame's; a prefix of parts that drew exactly the same
// two frames running (the same raster contents, places, colours and clips, command for
// command) is copied into a kept texture and, from then on, copied back instead of being
// drawn again. Everything else is drawn from the recording in its order.
class LayerBase {
public:
    // One recorded drawing step: a picture copy as SceneRenderer::Quad takes it, or a clip.
    struct Command {
        enum class Kind : std::uint8_t { Quad, Clip };
        Kind kind = Kind::Quad;
        SDL_Texture* texture = nullptr;
        std::uint64_t content = 0;  // what the texture region holds (a raster's serial)
        engine::Matrix2D m;
        engine::Rect r;
        float u0 = 0.0F;
        float v0 = 0.0F;
        float u1 = 1.0F;
        float v1 = 1.0F;
        SDL_Color color{255, 255, 255, 255};
        bool hasOpaque = false;
        SDL_Rect opaque{};  // the copy's opaque middle, when hasOpaque
        SDL_Rect clip{};    // Kind::Clip
        // The untinted raster in memory when the renderer may blend the copy itself
        // (`color` is then its tint), else empty.
        SpriteAtlas::Pixels pixels;
    };
    // Draws one recorded command; `kept` when the kept texture is made from the layer
    // after it (so it must be drawn into the layer now, not later).
    using Replay = std::function<void(const Command&, bool kept)>;
    // Draws `count` recorded commands into the layer as on any frame and, when none of
    // them was drawn by SDL, blends them also into `pixels` (clear, ARGB8888, `area` of
    // the layer in rows of area.w): true then. False when SDL drew any of them, so that
    // the layer itself holds them all.
    using KeepBlended = std::function<bool(const Command* first, std::size_t count, std::uint32_t* pixels,
                                           const SDL_Rect& area)>;

    explicit LayerBase(SDL_Renderer* renderer);
    ~LayerBase();
    LayerBase(const LayerBase&) = delete;
    LayerBase& operator=(const LayerBase&) = delete;

    // Starts recording the drawing of node `node` into `layer` (the current render
    // target, w x h). What was kept for another node or layer is forgotten.
    void Begin(std::uint64_t node, SDL_Texture* layer, int w, int h);
    [[nodiscard]] bool recording() const { return recording_; }
    void Add(const Command& command) { current_.push_back(command); }
    // Ends a part; `drawnSoFar` is the layer's drawn rectangle after it. False once a
    // part differs from last frame's: Settle() then, and draw the rest directly.
    [[nodiscard]] bool EndPart(const SDL_Rect& drawnSoFar);
    // Draws what was recorded onto the layer through `replay`: onto the kept texture's
    // copy when it holds a prefix that drew the same again, else onto a cleared layer;
    // keeps a longer prefix once it drew the same two frames running. Ends recording.
    // A first kept prefix is made through `keepBlended`, when given, in memory instead
    // of being drawn by SDL and copied from the layer.
    void Settle(const Replay& replay, const KeepBlended& keepBlended = {});
    // After the layer's drawing: what it covers now (cleared again before the next).
    void Finish(const SDL_Rect& drawn) { lastDrawn_ = drawn; }
    // Forgets everything kept (the kept texture is freed).
    void Reset();

    // Parts of the layer taken from the kept texture in the last Settle() (0: none).
    [[nodiscard]] std::size_t restoredParts() const { return restored_; }

private:
    [[nodiscard]] bool SamePart(std::size_t part) const;
    void Restore();
    void TakeSnapshot(const SDL_Rect& rect);
    // Makes the kept texture, clear, when there is none; false when it cannot be made.
    bool EnsureSnapshot();
    // The kept texture's area from the layer's first matched_ parts blended in memory;
    // false when SDL drew them into the layer instead (the layer holds them all).
    bool KeepFromMemory(std::size_t from, std::size_t end, const KeepBlended& keepBlended);

    SDL_Renderer* renderer_;
    std::uint64_t node_ = 0;
    SDL_Texture* layer_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool recording_ = false;
    bool matching_ = true;
    std::size_t matched_ = 0;  // leading parts of this frame equal to last frame's
    std::vector<Command> current_;
    std::vector<std::size_t> currentEnds_;  // end of each recorded part in current_
    std::vector<SDL_Rect> currentDrawn_;    // the layer's drawn rectangle after each part
    std::vector<Command> kept_;             // last frame's complete parts
    std::vector<std::size_t> keptEnds_;
    SDL_Texture* snapshot_ = nullptr;  // the layer after the first snapshotParts_ parts
    std::size_t snapshotParts_ = 0;
    SDL_Rect snapshotDrawn_{};
    std::vector<std::uint32_t> blended_;  // the last kept prefix blended in memory
    SDL_Rect lastDrawn_{};  // what the layer holds from its last drawing
    std::size_t restored_ = 0;
};

}  // namespace platform::sdl
