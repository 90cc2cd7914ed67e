#include "rank/RankLock.h"

#include <cstdlib>

RankLock::RankLock() : lock_{} {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // glibc: writers first, which needs the lock not to be taken recursively by readers
    // (this class is never re-entered).
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    if (pthread_rwlock_init(&lock_, &attr) != 0) std::abort();
    pthread_rwlockattr_destroy(&attr);
}

RankLock::~RankLock() { pthread_rwlock_destroy(&lock_); }

void RankLock::lock() {
    if (pthread_rwlock_wrlock(&lock_) != 0) std::abort();
}

void RankLock::unlock() { pthread_rwlock_unlock(&lock_); }

void RankLock::lock_shared() {
    // Readers can fail only on a counter overflow or a deadlock, both programming errors.
    if (pthread_rwlock_rdlock(&lock_) != 0) std::abort();
}

void RankLock::unlock_shared() { pthread_rwlock_unlock(&lock_); }
