#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Closures posted from any thread, run on the main thread at a known point of the
// frame (Drain). Background work (HTTP, disk flushes) reports back only through this.
class MainThreadQueue {
public:
    // Thread-safe. The closure runs on the main thread at the next Drain.
    void Post(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(work));
    }

    // Main thread only. Runs everything posted before the call, in posting order;
    // closures posted while draining run at the next Drain. Allocates nothing when idle.
    void Drain() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty()) {
                return;
            }
            running_.swap(pending_);
        }
        for (auto& work : running_) {
            work();
        }
        running_.clear();
    }

    // Main thread only. Drops everything posted and not yet run (world teardown).
    void Clear() {
        std::vector<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dropped.swap(pending_);
        }
    }

    [[nodiscard]] bool Empty() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> running_;
};

}  // namespace platform
