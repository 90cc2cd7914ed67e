/*
 * Update prepares at most one picture a frame. The first wanted look not yet in doneLooks_ is
 * turned by Plan into a list of steps, PrepareNext works through them from next_, and FinishLook
 * records the look and clears the plan. The plan is kept between frames, so a look carries on
 * where the last working frame left it. When the preparer's generation changes, the done sets are
 * emptied and the work begins again.
 */
#include "game/BoardWarmer.h"

#include <fmt/format.h>

#include <algorithm>

#include "board/BoardPictures.h"
#include "engine/InputSystem.h"
#include "engine/Node.h"
#include "engine/PicturePreparer.h"
#include "engine/World.h"
#include "shell/PrefabPool.h"

void BoardWarmer::Update(float /*dt*/) {
    engine::PicturePreparer* pictures = world().pictures;
    // Cleared ahead of the early return, so a frame that cannot warm anything does not report a
    // stale true.
    warmingFirst_ = false;
    if (pictures == nullptr || !want || !still) return;
    if (pictures->generation() != generation_) {
        StartOver();
        generation_ = pictures->generation();
    }
    const std::vector<Look> looks = want();
    const auto pending = std::find_if(looks.begin(), looks.end(),
                                      [this](const Look& look) { return !doneLooks_.contains(KeyOf(look)); });
    // Settled before still() is asked, because GameScene's still callback reads WarmingFirst(). An
    // empty list gives false, since begin then equals end.
    warmingFirst_ = pending == looks.begin() && pending != looks.end();
    // A held pointer is a drag under way (the map scrolled): a frame spent on a picture
    // now would be one the player sees stutter.
    if (!still() || world().input().anyPressed()) {
        stillFrames_ = 0;
        return;
    }
    // Three still frames in a row only count up; the fourth is the first to do work.
    if (stillFrames_ < kStillFrames) {
        ++stillFrames_;
        return;
    }
    // The texture the next pictures go into, when it is to be made: this frame's work.
    if (pictures->PrepareSpace()) return;
    if (pending == looks.end()) return;
    // One picture this frame: looks already prepared by earlier ones are passed over.
    for (auto look = pending; look != looks.end(); ++look) {
        if (doneLooks_.contains(KeyOf(*look))) continue;
        // The wanted order can change halfway through a look. Its plan is then replaced, and when
        // it comes round again donePictures_ skips the board pictures already prepared.
        if (planned_ != KeyOf(*look)) Plan(*look);
        const bool preparedOne = PrepareNext();
        // Checked after each call, so a look is finished in the frame that makes its last picture,
        // and one with nothing new to prepare costs no frame.
        if (next_ >= steps_.size()) FinishLook();
        if (preparedOne) return;
    }
}

bool BoardWarmer::PrepareNext() {
    while (next_ < steps_.size()) {
        const Step& step = steps_[next_++];
        if (step.image) {
            PopupPictures::PrepareItem(world(), *step.image);
        } else {
            const std::string key = KeyOf(step.picture);
            // Looks share pictures: a repeated key is passed over without using up the frame.
            if (!donePictures_.insert(key).second) continue;
            engine::PicturePlan::Prepare(*world().pictures, step.picture);
        }
        ++prepared_;
        return true;
    }
    return false;
}

void BoardWarmer::FinishLook() {
    doneLooks_.insert(planned_);
    // Must run before DropOverlay, which clears overlayEntry_.
    if (!overlayEntry_.empty()) doneOverlays_.insert(overlayEntry_);
    DropOverlay();
    planned_.clear();
    steps_.clear();
    next_ = 0;
}

void BoardWarmer::Plan(const Look& look) {
    DropOverlay();
    planned_ = KeyOf(look);
    steps_.clear();
    next_ = 0;
    engine::Node* holder = Holder();
    if (holder == nullptr) return;
    engine::PicturePlan plan;
    if (const engine::Node* shown = controls.Get()) {
        for (const engine::Node* child : shown->children()) plan.AddShown(*child);
    }
    if (engine::Node* board = BoardCopy(*holder))
        plan.Append(BoardPictures::PlanLook(*board, look.boardSize, look.pairs, look.pairColours));
    for (const auto& picture : plan.pictures()) steps_.push_back(Step{picture, std::nullopt});
    if (look.overlay.empty() || doneOverlays_.contains(look.overlay)) return;
    engine::Node* overlay = PrefabPool::Create(look.overlay, holder);
    if (overlay == nullptr) return;  // the pool has logged why
    overlayCopy_ = overlay;
    overlayEntry_ = look.overlay;
    for (auto& item : PopupPictures::Plan(*overlay)) steps_.push_back(Step{{}, std::move(item)});
}

// The board copy and the prepared_ total are kept; only the record of what is done and the current
// plan go.
void BoardWarmer::StartOver() {
    donePictures_.clear();
    doneLooks_.clear();
    doneOverlays_.clear();
    DropOverlay();
    planned_.clear();
    steps_.clear();
    next_ = 0;
}

void BoardWarmer::DropOverlay() {
    if (engine::Node* overlay = overlayCopy_.Get()) overlay->Destroy();
    overlayCopy_ = {};
    overlayEntry_.clear();
}

bool BoardWarmer::Warmed(const Look& look) const { return doneLooks_.contains(KeyOf(look)); }

engine::Node* BoardWarmer::Holder() {
    if (engine::Node* holder = holder_.Get()) return holder;
    engine::Node* parent = area.Get();
    if (parent == nullptr) return nullptr;
    // Inactive: the copies under it never wake, start, draw or take a press.
    engine::Node* holder = world().CreateNode("boardWarming", parent);
    // CreateNode returns an active node, so it is switched off before any copy is put under it.
    holder->SetActive(false);
    holder->SetAnchors({0.0F, 0.0F}, {1.0F, 1.0F});
    holder->SetSizeDelta({0.0F, 0.0F});
    holder_ = holder;
    return holder;
}

// One copy serves every look, while the overlay copy is replaced look by look.
engine::Node* BoardWarmer::BoardCopy(engine::Node& holder) {
    if (engine::Node* board = boardCopy_.Get()) return board;
    engine::Node* board = PrefabPool::Create(PrefabPool::Instance()->GAME_BOARD, &holder);
    if (board == nullptr) return nullptr;
    // Where a board is made: at scale 1 in the middle of the area.
    board->SetLocalScale({1.0F, 1.0F, 1.0F});
    board->SetLocalPosition({0.0F, 0.0F, 0.0F});
    board->SetAnchoredPosition({0.0F, 0.0F});
    boardCopy_ = board;
    return board;
}

// Sizes that agree to three decimals share a key; a different tint or aspect setting makes another
// picture.
std::string BoardWarmer::KeyOf(const engine::PicturePlan::Picture& picture) {
    std::string key = fmt::format("{}@{:.3f}x{:.3f}{}", picture.sprite, picture.canvasSize.x,
                                  picture.canvasSize.y, picture.preserveAspect ? "a" : "");
    for (const engine::Color& tint : picture.tints) key += tint.ToHex();
    return key;
}

// Size 5 with 5 pairs, no overlay and no pair colours gives "5x5/5//untinted".
std::string BoardWarmer::KeyOf(const Look& look) {
    return fmt::format("{}x{}/{}/{}/{}", look.boardSize, look.boardSize, look.pairs, look.overlay,
                       look.pairColours ? "colours" : "untinted");
}
