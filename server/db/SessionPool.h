#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "db/Database.h"

// A bounded pool of sessions for reads. Sessions are made on first need, up to `size`;
// a caller waits while all are lent out.
class SessionPool {
public:
    SessionPool(Database& database, std::size_t size);

    // Runs fn(Session&) on a pooled session and returns its result; exceptions pass
    // through, except that a connection found broken (and connected again) is retried
    // once, so a database restart does not fail the first read of each session.
    template <typename Fn>
    auto With(Fn&& fn) {
        Lease lease(*this);
        try {
            return fn(*lease.session);
        } catch (const DbError& error) {
            if (!error.ConnectionLost()) throw;
        }
        return fn(*lease.session);
    }

private:
    struct Lease {
        explicit Lease(SessionPool& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SessionPool& pool;
        std::unique_ptr<Session> session;
    };

    Database& database_;
    std::size_t size_;
    std::size_t made_ = 0;
    std::vector<std::unique_ptr<Session>> idle_;
    std::mutex mutex_;
    std::condition_variable available_;
};
