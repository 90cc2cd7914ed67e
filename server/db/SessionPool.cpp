/*
 * Lends out the most recently returned session first, and opens a new one only when none is idle
 * and the limit allows it.
 */
#include "db/SessionPool.h"

SessionPool::SessionPool(Database& database, std::size_t size)
    : database_(database), size_(size == 0 ? 1 : size) {}

SessionPool::Lease::Lease(SessionPool& owner) : pool(owner) {
    std::unique_lock lock(pool.mutex_);
    pool.available_.wait(lock, [&] { return !pool.idle_.empty() || pool.made_ < pool.size_; });
    if (!pool.idle_.empty()) {
        session = std::move(pool.idle_.back());
        pool.idle_.pop_back();
        return;
    }
    // Claimed before unlocking, so connecting does not hold up other callers, yet they cannot
    // exceed size_.
    ++pool.made_;
    lock.unlock();
    try {
        session = pool.database_.Connect();
    } catch (...) {
        lock.lock();
        --pool.made_;
        pool.available_.notify_one();
        throw;
    }
}

SessionPool::Lease::~Lease() {
    std::lock_guard lock(pool.mutex_);
    pool.idle_.push_back(std::move(session));
    pool.available_.notify_one();
}
