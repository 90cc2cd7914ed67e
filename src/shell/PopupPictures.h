#pragma once

#include <vector>

#include "engine/NodeHandle.h"

namespace engine {
class Node;
class World;
}  // namespace engine

// Gets a popup's pictures ready before they are drawn, so its opening frames rasterise
// nothing: every switched-on image under a popup's root at the size it comes to rest at,
// and the rasters its opening and closing clips draw it from while they scale it; every
// switched-on label's text at its rest size (the renderer draws it scaled from that
// while a clip scales it). The
// clips are those of the Animator on the root, sampled at the frame loop's step: a node
// whose "localScale" a clip animates rests at the last key of the default state (the
// opening clip). Works the same on a popup just made (its opening clip at its
// first key) and on an inactive copy of a template (at the template's own scale). Does
// nothing without a picture preparer (headless). Main thread only.
class PopupPictures {
public:
    // One image or label (or a node with both) to get ready: its scale at rest and, frame
    // after frame, in each clip that scales it (0 between two clips), relative to the
    // node's present size.
    struct Item {
        engine::NodeHandle node;
        float rest = 1.0F;
        std::vector<float> frames;
        bool picture = false;  // the node shows an image (a label alone is a quick layout)
    };

    // The images and labels under `root`, in drawing order.
    [[nodiscard]] static std::vector<Item> Plan(engine::Node& root);
    // Gets one item ready (nothing when its node is gone).
    static void PrepareItem(engine::World& world, const Item& item);
    // Gets every item under `root` ready at once.
    static void Prepare(engine::World& world, engine::Node& root);
};
