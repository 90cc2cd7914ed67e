#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = std::uint64_t;

// Marks an event that belongs to one object (a button's onClick) rather than to a class;
// such events are not cleared by World::Reset.
struct LocalEvent {};

// Common base that lets World::Reset clear every class-wide event of the process.
class EventBase {
public:
    EventBase();
    explicit EventBase(LocalEvent) {}
    virtual ~EventBase();
    EventBase(const EventBase&) = delete;
    EventBase& operator=(const EventBase&) = delete;

    // Removes every listener.
    virtual void Clear() = 0;
    // Clears every class-wide event alive in the process (World::Reset calls it).
    static void ClearAllClassWide();

protected:
    [[nodiscard]] static ListenerId NextId();

private:
    bool registered_ = false;
    EventBase* prev_ = nullptr;
    EventBase* next_ = nullptr;
};

// A multicast event. Listeners run in the order they were added. A listener added while
// the event is being raised first runs at the next Invoke; a listener removed while it
// is being raised is not called any more, also in the current Invoke. Raising an event
// with no listener does nothing. Main thread only.
// Class-wide events are static members: `static inline VoidEventHandler OnGameFinished;`.
template <class... Args>
class Event final : public EventBase {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    explicit Event(LocalEvent tag) : EventBase(tag) {}

    // Adds a listener; the id removes it again. An empty handler is ignored (id 0).
    ListenerId Add(Handler handler) {
        if (!handler) {
            return 0;
        }
        const ListenerId id = NextId();
        if (invoking_ > 0) {
            pending_.push_back({id, std::move(handler), false});
        } else {
            listeners_.push_back({id, std::move(handler), false});
        }
        return id;
    }

    // Removes a listener at once; returns false when the id is unknown.
    bool Remove(ListenerId id) {
        for (auto* list : {&listeners_, &pending_}) {
            for (auto& entry : *list) {
                if (entry.id == id && !entry.removed) {
                    entry.removed = true;
                    compact_ = true;
                    if (invoking_ == 0) {
                        Compact();
                    }
                    return true;
                }
            }
        }
        return false;
    }

    // Calls every listener in the order of adding.
    void Invoke(Args... args) {
        if (listeners_.empty()) {
            return;
        }
        ++invoking_;
        const std::size_t count = listeners_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!listeners_[i].removed) {
                listeners_[i].handler(args...);
            }
        }
        if (--invoking_ == 0) {
            Compact();
        }
    }

    void Clear() override {
        for (auto& entry : listeners_) {
            entry.removed = true;
        }
        pending_.clear();
        compact_ = true;
        if (invoking_ == 0) {
            Compact();
        }
    }

    [[nodiscard]] std::size_t ListenerCount() const {
        std::size_t n = 0;
        for (const auto* list : {&listeners_, &pending_}) {
            for (const auto& entry : *list) {
                n += entry.removed ? 0 : 1;
            }
        }
        return n;
    }

private:
    struct Listener {
        ListenerId id;
        Handler handler;
        bool removed;
    };

    void Compact() {
        if (compact_) {
            std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
            std::erase_if(pending_, [](const Listener& l) { return l.removed; });
            compact_ = false;
        }
        for (auto& entry : pending_) {
            listeners_.push_back(std::move(entry));
        }
        pending_.clear();
    }

    std::vector<Listener> listeners_;
    std::vector<Listener> pending_;
    int invoking_ = 0;
    bool compact_ = false;
};

using VoidEventHandler = Event<>;
using IntEventHandler = Event<std::int32_t>;

}  // namespace engine
