/*
 * Links every event built without the LocalEvent tag into one mutex-guarded list, so that all of
 * them can be cleared together, and hands out listener ids from one process-wide counter.
 */
#include "engine/Event.h"

#include <atomic>
#include <mutex>

namespace engine {

namespace {
// Class-wide events are usually static members; they register during static
// initialisation, so the list head is a function-local static.
struct Registry {
    std::mutex mutex;
    EventBase* head = nullptr;
};
Registry& Events() {
    static Registry registry;
    return registry;
}
}  // namespace

EventBase::EventBase() : registered_(true) {
    auto& reg = Events();
    std::lock_guard<std::mutex> lock(reg.mutex);
    next_ = reg.head;
    if (next_ != nullptr) {
        next_->prev_ = this;
    }
    reg.head = this;
}

EventBase::~EventBase() {
    // Local events were never linked, so there is nothing to undo.
    if (!registered_) {
        return;
    }
    auto& reg = Events();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (prev_ != nullptr) {
        prev_->next_ = next_;
    } else {
        reg.head = next_;
    }
    if (next_ != nullptr) {
        next_->prev_ = prev_;
    }
}

void EventBase::ClearAllClassWide() {
    // The list is copied so that Clear runs unlocked; a handler destroyed there may own an event
    // whose destructor takes this mutex.
    std::vector<EventBase*> all;
    {
        auto& reg = Events();
        std::lock_guard<std::mutex> lock(reg.mutex);
        for (EventBase* e = reg.head; e != nullptr; e = e->next_) {
            all.push_back(e);
        }
    }
    for (EventBase* e : all) {
        e->Clear();
    }
}

ListenerId EventBase::NextId() {
    // Starts at 1 because Add returns 0 for an empty handler.
    static std::atomic<ListenerId> next{1};
    return next.fetch_add(1);
}

}  // namespace engine
