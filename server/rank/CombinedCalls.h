#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

// Calls from several threads that one round trip can serve together. At most `slots`
// round trips run at once; a call that finds them all taken queues, and the next thread
// to find a slot free serves every queued call in one go (flat combining: no thread of
// its own, the callers take turns). Under load the calls merge, so the far side sees
// fewer, bigger requests; alone a call is served at once.
template <class Request>
class CombinedCalls {
public:
    // Serves the requests together, filling each one's outcome; what it throws is every
    // one's failure.
    using Serve = std::function<void(std::span<Request* const>)>;

    explicit CombinedCalls(std::size_t slots) : free_(slots == 0 ? 1 : slots) {}
    CombinedCalls(const CombinedCalls&) = delete;
    CombinedCalls& operator=(const CombinedCalls&) = delete;

    // Returns once the request is served (by this thread or another); rethrows its failure.
    void Run(Request& request, const Serve& serve) {
        Waiting waiting{&request, false, nullptr};
        std::unique_lock lock(mutex_);
        queue_.push_back(&waiting);
        while (!waiting.done) {
            if (free_ == 0) {
                wake_.wait(lock);
                continue;
            }
            --free_;
            std::vector<Waiting*> group;
            group.swap(queue_);
            lock.unlock();
            std::vector<Request*> requests;
            requests.reserve(group.size());
            for (Waiting* each : group) requests.push_back(each->request);
            std::exception_ptr failure;
            try {
                serve(requests);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            for (Waiting* each : group) {
                each->failure = failure;
                each->done = true;
            }
            ++free_;
            wake_.notify_all();
        }
        if (waiting.failure) std::rethrow_exception(waiting.failure);
    }

    // Calls waiting for a slot now.
    [[nodiscard]] std::size_t Queued() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    struct Waiting {
        Request* request;
        bool done = false;
        std::exception_ptr failure;
    };

    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t free_;
    std::vector<Waiting*> queue_;
};
