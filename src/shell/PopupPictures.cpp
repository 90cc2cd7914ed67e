/*
 * Works out at which scales a popup's images and labels will be drawn and hands them to the
 * world's picture preparer. Plan first samples the scale tracks of the root Animator's clips into
 * one entry per animated node, then walks the tree and multiplies the entries on the path from the
 * root to each picture. PrepareItem takes one planned item, so the work can be done item by item
 * or, through Prepare, in one go. The chains hold pointers into the map made in Plan, which
 * therefore has to outlive the walk.
 */
#include "shell/PopupPictures.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/AnimationClip.h"
#include "engine/Animator.h"
#include "engine/FrameLoop.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/PicturePreparer.h"
#include "engine/World.h"

namespace {

// A node that the popup's clips scale: where it comes to rest, and its scale frame after
// frame in each clip (0 for clips that leave it alone), both relative to its scale now.
struct Scaled {
    float rest = 1.0F;
    std::vector<std::vector<float>> clipFrames;
};

using ScaledNodes = std::unordered_map<const engine::Node*, Scaled>;

ScaledNodes FindScaledNodes(engine::Node& root, std::size_t& clipCount) {
    ScaledNodes scaled;
    const auto* anim = root.GetComponent<engine::Animator>();
    clipCount = anim != nullptr ? anim->clips().size() : 0;
    if (anim == nullptr) return scaled;
    const auto& clips = anim->clips();
    for (std::size_t c = 0; c < clips.size(); ++c) {
        const engine::AnimationClip& clip = *clips[c];
        for (const auto& track : clip.tracks) {
            // Only scale tracks matter here; a track without keys would also break the keys.back()
            // below.
            if (track.property != engine::AnimationClip::Property::LocalScale || track.keys.empty()) continue;
            const engine::Node* target = root.Find(track.path);
            const float present = target != nullptr ? target->localScale().x : 0.0F;
            // The samples are divided by the present scale, so a missing target or a scale of zero
            // or less is left out.
            if (present <= 0.0F) continue;
            Scaled& entry = scaled[target];
            // One slot per clip, indexed like clips(). Slots of clips that do not scale this node
            // stay empty, and resizing again for a later clip keeps the frames already sampled.
            entry.clipFrames.resize(clips.size());
            const float duration = std::max(clip.duration, track.keys.back().time);
            // Rounds up so a partial last step gets a frame; the small subtraction absorbs float
            // noise. A quotient of 12.0004 gives 12 steps, not 13, and 2.5 gives 3.
            const auto steps = static_cast<int>(std::ceil(duration / engine::FrameLoop::kStep - 1e-3));
            std::vector<float>& frames = entry.clipFrames[c];
            frames.clear();
            for (int i = 0; i <= steps; ++i) {
                // The last sample is clamped to the end: with 2.5 steps the samples lie at 0, 1, 2
                // and 2.5 steps.
                const float t = std::min(duration, static_cast<float>(i * engine::FrameLoop::kStep));
                frames.push_back(engine::AnimationClip::Sample(track, t)[0] / present);
            }
            // Relative to the present scale: at 0.5 now with a last key of 1, rest is 2.
            if (clip.name == anim->defaultState) entry.rest = engine::AnimationClip::Sample(track, duration)[0] / present;
        }
    }
    return scaled;
}

// The chain of scaled nodes from the root down to the node being planned.
using Chain = std::vector<const Scaled*>;

PopupPictures::Item ItemFor(const engine::Node& node, const Chain& chain, std::size_t clipCount) {
    PopupPictures::Item item{engine::NodeHandle(&node), 1.0F, {}};
    // Scales multiply down the tree: a parent resting at 2 and a child at 0.5 give 1.
    for (const Scaled* s : chain) item.rest *= s->rest;
    if (chain.empty()) return item;
    for (std::size_t c = 0; c < clipCount; ++c) {
        std::size_t length = 0;
        // The longest track in the chain sets the clip's length.
        for (const Scaled* s : chain) length = std::max(length, s->clipFrames[c].size());
        if (length == 0) continue;  // a clip that scales nothing above this image
        for (std::size_t i = 0; i < length; ++i) {
            float scale = 1.0F;
            for (const Scaled* s : chain) {
                const auto& frames = s->clipFrames[c];
                // A node this clip leaves alone stays where it rests; one whose track ended holds its last key.
                scale *= frames.empty() ? s->rest : frames[std::min(i, frames.size() - 1)];
            }
            item.frames.push_back(scale);
        }
        // It also follows the last clip, so a list that is not empty ends with 0.
        item.frames.push_back(0.0F);  // the next clip is another animation
    }
    return item;
}

// The chain is passed by value, so a node's own entry reaches its descendants but not its
// siblings.
void PlanTree(const engine::Node& node, const ScaledNodes& scaled, std::size_t clipCount, Chain chain,
              std::vector<PopupPictures::Item>& items) {
    // Leaves out the whole subtree. Only the node's own flag is tested, so inactive ancestors of
    // the root do not matter.
    if (!node.activeSelf() || node.destroyPending()) return;
    if (auto it = scaled.find(&node); it != scaled.end()) chain.push_back(&it->second);
    const auto* image = node.GetComponent<engine::Image>();
    const auto* label = node.GetComponent<engine::Label>();
    const bool picture = image != nullptr && !image->sprite.empty();
    if (picture || (label != nullptr && !label->text.empty())) {
        // Added before the children are visited, so a parent comes before its descendants.
        items.push_back(ItemFor(node, chain, clipCount));
        items.back().picture = picture;
    }
    for (const engine::Node* child : node.children()) PlanTree(*child, scaled, clipCount, chain, items);
}

}  // namespace

std::vector<PopupPictures::Item> PopupPictures::Plan(engine::Node& root) {
    std::vector<Item> items;
    std::size_t clipCount = 0;
    const ScaledNodes scaled = FindScaledNodes(root, clipCount);
    PlanTree(root, scaled, clipCount, {}, items);
    return items;
}

void PopupPictures::PrepareItem(engine::World& world, const Item& item) {
    // The item may be prepared long after it was planned, so the node and its contents are checked
    // again.
    const engine::Node* node = item.node.Get();
    if (world.pictures == nullptr || node == nullptr) return;
    if (const auto* image = node->GetComponent<engine::Image>(); image != nullptr && !image->sprite.empty())
        world.pictures->PrepareImage(*image, *node, item.rest, item.frames);
    if (const auto* label = node->GetComponent<engine::Label>(); label != nullptr && !label->text.empty())
        world.pictures->PrepareLabel(*label, *node, item.rest);
}

void PopupPictures::Prepare(engine::World& world, engine::Node& root) {
    // Spares the sampling and the walk when there is nobody to prepare for.
    if (world.pictures == nullptr) return;
    for (const Item& item : Plan(root)) PrepareItem(world, item);
}
