#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/Math.h"

namespace engine {

class Image;
class Label;
class Node;

// Whatever draws the pictures (the desktop renderer): asked to get a picture ready at
// the size it will be drawn before it is first drawn, so the frame that shows it does
// not wait for it. Sizes are in canvas units, as the node's rectangle times its scale
// from the canvas; `preserveAspect` as the Image draws it. A picture that cannot be had
// is simply not prepared (drawing it later reports it as usual). `tint` is a colour the
// picture will rest in (the renderer may keep a tinted copy for it too).
class PicturePreparer {
public:
    virtual ~PicturePreparer() = default;
    virtual void Prepare(std::string_view sprite, Vec2 canvasSize, bool preserveAspect,
                         Color tint = Color::White()) = 0;
    // Gets ready what `image` on `node` draws, as the renderer draws it (a sliced frame's
    // one raster, a fitted picture), at `restScale` times the node's present size on the
    // canvas, and what an animation that scales it draws it from: `frameScales` are its
    // scales frame after frame (relative to the present size, at the frame loop's step), a
    // scale of 0 separating two animations. By default nothing is prepared.
    virtual void PrepareImage(const Image& /*image*/, const Node& /*node*/, float /*restScale*/,
                              std::span<const float> /*frameScales*/) {}
    // Lays out what `label` on `node` shows at `restScale` times the node's present size on
    // the canvas, so neither its first frame nor an animation that scales it lays it out
    // again. By default nothing is prepared.
    virtual void PrepareLabel(const Label& /*label*/, const Node& /*node*/, float /*restScale*/) {}
    // Makes room ahead for pictures to come (a fresh texture they will be copied into), so
    // the frame that first needs it does not pay for it; for a frame where nothing moves.
    // True when it did some work. By default nothing is done.
    virtual bool PrepareSpace() { return false; }
    // Changes whenever pictures got ready before may be gone (a new output size drops every
    // raster), so whoever prepares pictures ahead starts over. Constant by default.
    [[nodiscard]] virtual std::uint64_t generation() const { return 0; }
};

}  // namespace engine
