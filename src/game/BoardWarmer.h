#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Component.h"
#include "engine/NodeHandle.h"
#include "engine/PicturePlan.h"
#include "shell/PopupPictures.h"

// Gets the pictures of the boards a screen may start ready while the screen is still and
// no pointer is held, so the frame that builds a board rasterises nothing. The looks
// `want` names, most likely first, are planned on inactive copies of the board template
// (and of an overlay made over it) in a hidden holder in `area`, where boards are made,
// so their sizes are the sizes the real board draws; the level screen's own pictures (the
// shown ones under `controls`) go with the first look. One picture is prepared per still
// frame (a sprite at one size, with the colours it rests in), so no frame carries more
// than one picture's rasterising; a still frame may instead make the texture pictures go
// into next (PicturePreparer::PrepareSpace), so no seen frame opens one. What is prepared stays held as the atlas's budget
// allows; after the preparer drops its rasters (a new output size) everything is
// prepared again. Does nothing without a picture preparer (headless).
class BoardWarmer : public engine::Component {
public:
    // Frames the screen must have been still before warming starts.
    static constexpr int kStillFrames = 3;

    // A board as a level of that size and pair count draws it, with the template of an
    // overlay made over it (the tutorial; empty for none). Without `pairColours` the star
    // is prepared untinted (each pair's tint of it costs no rasterising later, and the
    // atlas holds one copy instead of one a colour).
    struct Look {
        std::int32_t boardSize = 0;
        std::int32_t pairs = 0;
        std::string overlay;
        bool pairColours = true;
        friend bool operator==(const Look&, const Look&) = default;
    };

    // The looks the screen may start now, most likely first.
    std::function<std::vector<Look>()> want;
    // True on a frame where nothing moves (no transition, no popup, no effect).
    std::function<bool()> still;
    // Where boards (and their overlays) are made.
    engine::NodeHandle area;
    // The level screen's controls, shown with every board.
    engine::NodeHandle controls;

    // True while pictures of the first look `want` names are left to prepare (false once
    // it is ready, or when nothing is wanted or nothing can be prepared).
    [[nodiscard]] bool WarmingFirst() const { return warmingFirst_; }
    // True once every picture of `look` has been prepared (since the last restart).
    [[nodiscard]] bool Warmed(const Look& look) const;
    // Pictures prepared so far.
    [[nodiscard]] std::size_t prepared() const { return prepared_; }

protected:
    void Update(float dt) override;

private:
    // One step of warming: a board picture or an overlay's image.
    struct Step {
        engine::PicturePlan::Picture picture;
        std::optional<PopupPictures::Item> image;
    };

    // Plans `look` into steps_.
    void Plan(const Look& look);
    // Prepares the next step not yet done; false when the look has none left.
    bool PrepareNext();
    void FinishLook();
    void DropOverlay();
    void StartOver();
    [[nodiscard]] engine::Node* Holder();
    [[nodiscard]] engine::Node* BoardCopy(engine::Node& holder);
    [[nodiscard]] static std::string KeyOf(const engine::PicturePlan::Picture& picture);
    [[nodiscard]] static std::string KeyOf(const Look& look);

    std::unordered_set<std::string> donePictures_;  // by KeyOf(picture)
    std::unordered_set<std::string> doneLooks_;     // by KeyOf(look)
    std::unordered_set<std::string> doneOverlays_;  // overlay templates whose images are prepared
    std::string planned_;                           // KeyOf the look being warmed (empty: none)
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    engine::NodeHandle holder_;
    engine::NodeHandle boardCopy_;
    engine::NodeHandle overlayCopy_;
    std::string overlayEntry_;  // the template overlayCopy_ was made from
    std::uint64_t generation_ = 0;
    std::size_t prepared_ = 0;
    int stillFrames_ = 0;
    bool warmingFirst_ = false;
};
