#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rank/RedisReply.h"
#include "rank/RedisUrl.h"

struct redisContext;

// A Lua script run by its SHA1 (EVALSHA), loaded again when the server has forgotten it
// (a restarted Redis).
struct RedisScript {
    std::string source;
    std::string sha1;  // filled on first use
};

// A WAIT after a write: Redis answers once `replicas` replicas have confirmed every write
// the connection made so far, or after `timeoutMs`; `acked` is how many had (filled in).
struct RedisWait {
    int replicas = 0;
    int timeoutMs = 0;
    long long acked = -1;
};

// A pool of blocking connections to one Redis server (up to `poolSize` kept open). Every call has a time
// limit; a connection that fails is dropped and a new one is made on the next call, so a Redis that comes
// back is used again without a restart. After a failed connect, calls fail at once for a short while instead
// of each waiting for the time limit. Thread-safe.
class RedisClient {
    struct Connection;

public:
    using Command = std::vector<std::string>;

    RedisClient(RedisUrl url, std::size_t poolSize, std::chrono::milliseconds timeout);
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Runs one command. Throws RedisError on a transport failure or an error reply.
    RedisReply Run(const Command& command);

    // Sends the commands in one round trip and returns their replies in order. Error
    // replies are returned, not thrown; a transport failure throws RedisError.
    std::vector<RedisReply> Pipeline(const std::vector<Command>& commands);

    // Commands sent now whose replies are read later, so that what the caller does
    // meanwhile overlaps the round trip. Holds its connection until Replies().
    class InFlight {
    public:
        ~InFlight();
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        // The replies in order (error replies returned, as Pipeline); once. Throws
        // RedisError on a transport failure.
        std::vector<RedisReply> Replies();

    private:
        friend class RedisClient;
        InFlight(RedisClient& client, std::unique_ptr<Connection> connection, std::size_t count);
        RedisClient& client_;
        std::unique_ptr<Connection> connection_;
        std::size_t count_;
    };
    // Sends the commands (written out before it returns). Throws RedisError when they
    // cannot be sent.
    [[nodiscard]] std::unique_ptr<InFlight> Send(const std::vector<Command>& commands);

    // Runs the commands as one MULTI/EXEC transaction in one round trip, so that they see
    // one moment of the data, and returns their replies in order (error replies of single
    // commands included). A transport failure or a refused transaction throws RedisError.
    std::vector<RedisReply> Transaction(const std::vector<Command>& commands);

    // EVALSHA of the script with its keys and arguments (EVAL-loading it when needed).
    // With `wait`, a WAIT follows on the same connection in the same round trip, so the
    // call returns only once the replicas have the script's writes (or the WAIT timed out).
    RedisReply Eval(RedisScript& script, const std::vector<std::string>& keys,
                    const std::vector<std::string>& args, RedisWait* wait = nullptr);

    // The script once per argument list, all in one round trip; the replies in order.
    // Throws RedisError when any of them fails.
    std::vector<RedisReply> EvalMany(RedisScript& script, const std::vector<std::string>& keys,
                                     const std::vector<std::vector<std::string>>& argLists);

    // The run id of the Redis process: a restart or a failover changes it.
    [[nodiscard]] std::string RunId();

    [[nodiscard]] const RedisUrl& Url() const { return url_; }

private:
    class Lease;

    [[nodiscard]] std::string LoadedSha(RedisScript& script);
    std::unique_ptr<Connection> Connect();
    std::unique_ptr<Connection> Take();
    void Give(std::unique_ptr<Connection> connection);

    RedisUrl url_;
    std::size_t poolSize_;
    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::chrono::steady_clock::time_point failFastUntil_{};
    std::string lastConnectError_;
    std::mutex scriptMutex_;
};
