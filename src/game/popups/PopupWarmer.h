#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Component.h"
#include "engine/NodeHandle.h"
#include "shell/PopupPictures.h"

// Gets the pictures and texts of the popups a screen may open ready while the screen is
// still and no pointer is held, so opening one rasterises and lays out nothing (neither in
// the frame of the press nor in its opening frames). The templates `want` names, most likely first, are copied one at a time,
// inactive, into a hidden holder in `layer` (no popup starts, nothing is drawn or
// recorded), and one of their images (with the labels before it) is prepared per still
// frame, so no frame carries more than one picture's rasters. Each template is warmed once; the atlas's budget
// bounds what stays held. Does nothing without a picture preparer (headless).
class PopupWarmer : public engine::Component {
public:
    // Frames the screen must have been still before warming starts.
    static constexpr int kStillFrames = 20;

    // The popup templates the screen now may open, most likely first.
    std::function<std::vector<std::string>()> want;
    // True on a frame where nothing moves (no transition, no popup, no effect); a frame
    // with a pointer held never counts as still.
    std::function<bool()> still;
    // Where popups open (the holder is made there, so the copies have the popups' sizes).
    engine::NodeHandle layer;

    [[nodiscard]] bool Warmed(const std::string& entry) const { return warmed_.contains(entry); }
    // True while a template's pictures are being prepared (one each still frame).
    [[nodiscard]] bool Busy() const { return copy_.Alive(); }

protected:
    void Update(float dt) override;

private:
    // The next template of `want` not yet warmed, copied into the holder; false when none.
    bool TakeNext();
    [[nodiscard]] engine::Node* Holder();

    std::unordered_set<std::string> warmed_;
    engine::NodeHandle holder_;
    engine::NodeHandle copy_;
    std::vector<PopupPictures::Item> items_;
    std::size_t next_ = 0;
    int stillFrames_ = 0;
};
