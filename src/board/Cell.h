#pragma once

#include <cstdint>

#include "engine/CanvasGroup.h"
#include "engine/ComponentRegistry.h"
#include "engine/Image.h"
#include "engine/Tween.h"

class Board;

// One hex cell of the board: its pair, star, hidden and live state (the model) and the
// images that show them (the view). Made from the template GAME_CELL; the board sets
// index and isOdd. States: plain (no pair), in a link (non-star with a pair), star
// (keeps its pair), hidden (node off, stays live), dead (consumed by a completed link).
class Cell : public engine::Component {
public:
    engine::Image* imgParent = nullptr;  // root image, the cell's only hit target
    engine::Image* imgBasic = nullptr;   // body; the star sprite in the pair colour on stars
    engine::Image* imgUnder = nullptr;   // layer under the body; opaque white on stars
    engine::Image* imgLight = nullptr;   // highlight, enabled on stars only
    engine::Image* imgStar = nullptr;    // link overlay of non-star cells
    engine::Image* imgSymbol = nullptr;  // optional: the pair's symbol on stars
    engine::Node* objEffect = nullptr;   // switched on when the cell collapses
    engine::CanvasGroup* canvasGroup = nullptr;
    std::int32_t index = 0;
    bool isOdd = false;  // the cell's column, counted from 0, is even
    bool isLive = true;

    [[nodiscard]] std::int32_t Pair() const { return _pair; }
    // Sets the pair; the overlay takes the pair colour (clear black for v <= 0) at once.
    void SetPair(std::int32_t v);
    // Sets the pair at once and animates the overlay to its colour over 0.3 s, starting
    // `delay` seconds from now; a colour animation still running is stopped first.
    void SetPairAnimated(std::int32_t value, float delay);
    [[nodiscard]] bool IsStar() const { return _isStar; }
    // Shows the overlay exactly when v is false; a star also gets the star look.
    void SetIsStar(bool v);
    // SetPair, then SetIsStar; a star's overlay also takes the pair colour.
    void BuildCell(std::int32_t pair, bool isStar);
    // Makes the cell a hole: its node is switched off, never drawn nor hit.
    void SetHidden();
    [[nodiscard]] bool IsHidden() const { return _isHidden; }
    // The collapse effect: objEffect on; a falling physics body at once (isHide false) or
    // after fading out over 0.2 s following a 0.3 s wait (isHide true).
    void PlayEffect(bool isHide);
    // Animates the cell's alpha to endValue over duration (> 0), else sets it at once.
    void Fade(float endValue, float duration);
    // Takes the cell's physics body away, if it has one.
    void RemoveBody();
    [[nodiscard]] bool HasBody() const;
    // True once a hidden collapse has begun to fade the cell out or has let it fall:
    // the cell has gone from view and nothing brings it back.
    [[nodiscard]] bool HasLeftView() const;
    // Marks the cell consumed by a completed link: dead, no longer a hit target.
    void Consume();

    // The board that made the cell; it is told when the cell goes away.
    Board* owner = nullptr;
    // Real time at which this cell's collapse slide ends with the "Linked" sound, or
    // negative when no such sound is pending on it.
    double linkedSoundDue = -1.0;

    static void Apply(Cell& cell, const engine::PropertyReader& reader);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void StopColorTween();
    void AddBody();

    bool fadingOut_ = false;  // a hidden collapse started (PlayEffect(true))
    bool fell_ = false;       // the cell was given its falling body
    bool _isHidden = false;
    bool _isStar = false;
    std::int32_t _pair = 0;
    engine::TweenHandle colorTween_;
};
