/*
 * Keeps a hex cell's state and the images that show it in step. Setters change the state at once,
 * while colours and fades may follow through tweens, so callers can read the new pair before it is
 * visible. The star look is derived from the stored pair, which must therefore be set first.
 * Collapsing runs from the effect through an optional fade to a physics body, and two flags record
 * how far it got.
 */
#include "board/Cell.h"

#include "board/Board.h"
#include "board/SpritePool.h"
#include "engine/Node.h"
#include "engine/PhysicsBody.h"
#include "engine/World.h"

namespace {

engine::Color OverlayColor(std::int32_t pair) {
    return pair <= 0 ? engine::Color::Clear() : SpritePool::Instance()->PairColor(pair);
}

}  // namespace

// An id of 0 means no tween was stored. The handle is not reset when a tween finishes by itself,
// so Kill may be called for one that has already ended.
void Cell::StopColorTween() {
    if (colorTween_.id != 0) {
        colorTween_.Kill();
        colorTween_ = {};
    }
}

void Cell::SetPair(std::int32_t v) {
    _pair = v;
    // A withdrawal still fading the overlay would otherwise paint over the new colour.
    StopColorTween();
    if (imgStar != nullptr) {
        imgStar->color = OverlayColor(v);
    }
}

void Cell::SetPairAnimated(std::int32_t value, float delay) {
    _pair = value;
    // Stopped before the new tween starts, so two tweens never write the overlay colour together.
    // With a delay of 0.1 the new colour is complete after 0.4 s.
    StopColorTween();
    if (imgStar == nullptr) {
        return;
    }
    colorTween_ = world().tweens().ColorTo(*imgStar, OverlayColor(value), 0.3F).SetDelay(delay).handle();
}

void Cell::SetIsStar(bool v) {
    _isStar = v;
    if (imgStar != nullptr) {
        imgStar->node()->SetActive(!v);
    }
    // Going back to non-star only shows the overlay again; body sprite, highlight and symbol keep
    // their star look.
    if (!v) {
        return;
    }
    SpritePool* pool = SpritePool::Instance();
    if (imgBasic != nullptr) {
        imgBasic->sprite = pool->starCell;
        imgBasic->color = pool->PairColor(_pair);
    }
    if (imgUnder != nullptr) {
        imgUnder->color = engine::Color::White();
    }
    if (imgLight != nullptr) {
        imgLight->SetEnabled(true);
    }
    if (imgSymbol != nullptr) {
        const std::string_view symbol = pool->PairSymbol(_pair);
        imgSymbol->sprite = std::string(symbol);
        // A pair without a symbol colour leaves the image's current colour in place.
        if (const auto tint = pool->PairSymbolColor(_pair)) {
            imgSymbol->color = *tint;
        }
        imgSymbol->node()->SetActive(!symbol.empty());
    }
}

void Cell::BuildCell(std::int32_t pair, bool isStar) {
    // The pair goes first because SetIsStar reads it for the star's colour and symbol.
    SetPair(pair);
    SetIsStar(isStar);
    if (isStar && imgStar != nullptr) {
        imgStar->color = SpritePool::Instance()->PairColor(pair);
    }
}

void Cell::SetHidden() {
    _isHidden = true;
    node()->SetActive(false);
}

void Cell::AddBody() {
    if (node()->GetComponent<engine::PhysicsBody>() == nullptr) {
        node()->AddComponent<engine::PhysicsBody>();
    }
    // Stays true after RemoveBody, so HasLeftView still reports a faded cell as gone once its body
    // is taken away.
    fell_ = true;
}

void Cell::PlayEffect(bool isHide) {
    if (objEffect != nullptr) {
        objEffect->SetActive(true);
    }
    if (!isHide) {
        AddBody();
        return;
    }
    // Set before the wait begins, so on its own it does not mean the cell is out of view. The fade
    // runs from 0.3 s to 0.5 s, and the body arrives at 0.5 s with or without a canvas group.
    fadingOut_ = true;
    constexpr float kWait = 0.3F;
    constexpr float kFade = 0.2F;
    if (canvasGroup == nullptr) {
        // Nothing to fade; the body still comes when the fade would have ended.
        world().tweens().Delay(kWait + kFade, node()).OnComplete([this] { AddBody(); });
        return;
    }
    world().tweens().FadeTo(*canvasGroup, 0.0F, kFade).SetDelay(kWait).OnComplete([this] { AddBody(); });
}

void Cell::Fade(float endValue, float duration) {
    if (canvasGroup == nullptr) {
        return;
    }
    if (duration > 0.0F) {
        world().tweens().FadeTo(*canvasGroup, endValue, duration);
    } else {
        canvasGroup->alpha = endValue;
    }
}

void Cell::RemoveBody() {
    if (auto* body = node()->GetComponent<engine::PhysicsBody>()) {
        node()->RemoveComponent(body);
    }
}

bool Cell::HasBody() const { return node()->GetComponent<engine::PhysicsBody>() != nullptr; }

bool Cell::HasLeftView() const {
    // A cell that falls without fading also sets fell_, but must not count as gone, and neither
    // must one dimmed through Fade.
    if (!fadingOut_) {
        return false;
    }
    return fell_ || (canvasGroup != nullptr && canvasGroup->alpha < 1.0F);
}

void Cell::Consume() {
    isLive = false;
    if (imgParent != nullptr) {
        imgParent->raycastTarget = false;
    }
}

void Cell::Awake() {
    // The highlight belongs to stars only; SetIsStar switches it on.
    if (imgLight != nullptr) {
        imgLight->SetEnabled(false);
    }
}

void Cell::OnDestroy() {
    // The owner is null until something sets it; a cell destroyed before then notifies no one.
    if (owner != nullptr) {
        owner->ForgetCell(*this);
    }
}

void Cell::Apply(Cell& cell, const engine::PropertyReader& reader) {
    reader.Get("imgParent", cell.imgParent);
    reader.Get("imgBasic", cell.imgBasic);
    reader.Get("imgUnder", cell.imgUnder);
    reader.Get("imgLight", cell.imgLight);
    reader.Get("imgStar", cell.imgStar);
    reader.Get("imgSymbol", cell.imgSymbol);
    reader.Get("objEffect", cell.objEffect);
    reader.Get("canvasGroup", cell.canvasGroup);
}
