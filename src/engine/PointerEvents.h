#pragma once

#include "engine/Math.h"

namespace engine {

class Node;

// One pointer's state handed to the pointer handlers. Positions are screen pixels;
// canvas positions are in root (canvas) units, ready for Node::InverseTransformPoint.
struct PointerEventData {
    int pointerId = 0;
    Vec2 position;                          // screen pixels, now
    Vec2 pressPosition;                     // screen pixels, at the press
    Vec2 delta;                             // screen pixels moved since the previous event
    Vec2 canvasPosition;                    // `position` in canvas units
    Node* pointerCurrentRaycast = nullptr;  // topmost hit target now; may be null
    Node* pointerPress = nullptr;           // node that took the press (may be null)
    Node* pointerDrag = nullptr;            // node receiving drag events (may be null)
    bool dragging = false;
    bool eligibleForClick = false;
};

// Handler interfaces a component implements to receive pointer events. The receiver of
// an event is the first node, from the hit node up through its ancestors, that has an
// active component implementing the interface; every such component on that node gets it.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};

}  // namespace engine
