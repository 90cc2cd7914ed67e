#pragma once

#include <pthread.h>

// A reader-writer lock that lets a waiting writer in before new readers. The server
// reads a tournament's index far more often than it writes it; with the default
// reader-preferring lock a steady stream of leaderboard reads could hold score writes
// back indefinitely. Meets SharedMutex, so std::shared_lock and std::unique_lock work.
class RankLock {
public:
    RankLock();
    ~RankLock();
    RankLock(const RankLock&) = delete;
    RankLock& operator=(const RankLock&) = delete;

    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t lock_;
};
