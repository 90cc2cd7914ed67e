#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

class Node;
class PicturePreparer;

// A list of pictures to get ready before they are drawn: each sprite at each size it is
// drawn at once, with every colour it rests in. Sizes are the nodes' rectangles times
// their scale from the canvas, as they are now (a copy of a template placed where the
// real one goes plans what the real one will draw). Only pictures that show are planned:
// an empty sprite or a clear colour is left out.
class PicturePlan {
public:
    struct Picture {
        std::string sprite;
        Vec2 canvasSize;
        bool preserveAspect = false;
        std::vector<Color> tints;  // at least one; white when it rests untinted
    };

    // What the Image on `node` draws at rest (nothing without one): its own sprite and
    // colour unless `sprite` or `tint` is given.
    void AddImage(const Node& node, std::string_view sprite = {}, std::optional<Color> tint = std::nullopt);
    // Every image of the subtree whose node is switched on (its own flag and its parents'
    // below `node`; `node` itself counts too).
    void AddShown(const Node& node);
    // Appends another plan's pictures (merged like AddImage).
    void Append(const PicturePlan& other);

    [[nodiscard]] const std::vector<Picture>& pictures() const { return pictures_; }
    [[nodiscard]] bool empty() const { return pictures_.empty(); }

    // Asks `preparer` for one picture in each of its colours.
    static void Prepare(PicturePreparer& preparer, const Picture& picture);
    // Asks `preparer` for every picture of the plan.
    void PrepareAll(PicturePreparer& preparer) const;
    // The canvas size of a node's rectangle: its width and height times its scale from the canvas.
    [[nodiscard]] static Vec2 CanvasSize(const Node& node);

private:
    void Add(std::string_view sprite, Vec2 canvasSize, bool preserveAspect, Color tint);

    std::vector<Picture> pictures_;
};

}  // namespace engine
