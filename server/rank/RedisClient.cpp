/*
 * Runs Redis commands over pooled hiredis connections. A call takes an idle connection or opens
 * one, appends its commands to the output buffer, reads one reply per command and gives the
 * connection back; one marked broken is closed instead. Run, Eval and EvalMany build on Pipeline,
 * while Transaction and Send drive the connection themselves. mutex_ guards the idle list and the
 * last connect failure, scriptMutex_ the cached script hashes; neither is held during a round
 * trip.
 */
#include "rank/RedisClient.h"

#include <hiredis/hiredis.h>

#include <utility>

#include "rank/RedisReplyBuilder.h"

namespace {

// After a failed connect, calls that find no idle connection get the same error for this long.
constexpr auto kFailFast = std::chrono::milliseconds(200);

// Splits into whole seconds and a rest in microseconds: 1500 ms gives tv_sec 1 and tv_usec 500000.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(ms.count() / 1000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>((ms.count() % 1000) * 1000);
    return tv;
}

}  // namespace

struct RedisClient::Connection {
    redisContext* context = nullptr;
    // Set when a command could not be queued, written or answered. Such a connection must not be
    // reused: a late reply would be taken for the answer to the next caller's command.
    bool broken = false;
    // A command's parts as the library takes them, kept to reuse their room.
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    ~Connection() {
        if (context) redisFree(context);
    }

    // Sends the commands in one round trip; marks the connection broken on failure.
    std::vector<RedisReply> Send(const std::vector<Command>& commands) {
        Append(commands);
        return Read(commands.size());
    }

    void Append(const std::vector<Command>& commands) {
        for (const auto& command : commands) Append(command);
    }

    // The explicit lengths let a part hold spaces or zero bytes. hiredis copies the parts into its
    // output buffer, so the command need not outlive this call.
    void Append(const Command& command) {
        argv.clear();
        lengths.clear();
        for (const auto& part : command) {
            argv.push_back(part.data());
            lengths.push_back(part.size());
        }
        if (redisAppendCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK) {
            broken = true;
            throw RedisError(std::string("Redis: ") + context->errstr);
        }
    }

    // Writes out what Append buffered, without waiting for a reply.
    void Flush() {
        int done = 0;
        // One write may take only part of the buffer, so this repeats until hiredis reports it
        // empty.
        while (!done) {
            if (redisBufferWrite(context, &done) != REDIS_OK) {
                broken = true;
                throw RedisError(std::string("Redis: ") + context->errstr);
            }
        }
    }

    // The count must equal the number of commands appended: fewer leaves replies behind for the
    // next user, more waits until the timeout. The first redisGetReply also writes out whatever is
    // still buffered, so Flush is not needed before it.
    std::vector<RedisReply> Read(std::size_t count) {
        std::vector<RedisReply> replies;
        replies.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            void* raw = nullptr;
            if (redisGetReply(context, &raw) != REDIS_OK || raw == nullptr) {
                broken = true;
                throw RedisError(std::string("Redis: ") +
                                 (context->errstr[0] ? context->errstr : "no answer"));
            }
            replies.push_back(RedisReplyBuilder::Take(raw));
        }
        return replies;
    }
};

// A connection borrowed from the pool; a healthy one goes back on scope exit.
class RedisClient::Lease {
public:
    // When Take throws, the Lease was never constructed, so its destructor does not run and
    // nothing is given back.
    explicit Lease(RedisClient& client) : client_(client), connection_(client.Take()) {}
    ~Lease() { client_.Give(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *connection_; }

private:
    RedisClient& client_;
    std::unique_ptr<Connection> connection_;
};

// Opens no connection yet; the first call does. The pool size limits the idle connections, not the
// open ones: with 4, ten overlapping calls may open ten, of which four are kept.
RedisClient::RedisClient(RedisUrl url, std::size_t poolSize, std::chrono::milliseconds timeout)
    : url_(std::move(url)), poolSize_(poolSize == 0 ? 1 : poolSize), timeout_(timeout) {}

RedisClient::~RedisClient() = default;

std::unique_ptr<RedisClient::Connection> RedisClient::Connect() {
    auto connection = std::make_unique<Connection>();
    connection->context = redisConnectWithTimeout(url_.host.c_str(), url_.port, ToTimeval(timeout_));
    if (connection->context == nullptr || connection->context->err) {
        const std::string why = connection->context ? connection->context->errstr : "out of memory";
        throw RedisError("cannot connect to Redis at " + url_.Describe() + ": " + why);
    }
    // The timeout given above covers only connecting; this one limits the later reads and writes.
    redisSetTimeout(connection->context, ToTimeval(timeout_));
    RedisReplyBuilder::Install(connection->context);
    // AUTH comes before SELECT because a server with a password refuses other commands until then.
    // An error reply to either throws, which closes the connection before it can reach the pool.
    std::vector<Command> setup;
    if (!url_.password.empty()) setup.push_back({"AUTH", url_.password});
    if (url_.database != 0) setup.push_back({"SELECT", std::to_string(url_.database)});
    if (!setup.empty()) {
        for (const auto& reply : connection->Send(setup)) {
            if (reply.type == RedisReply::Type::Error)
                throw RedisError("Redis at " + url_.Describe() +
                                 " refused the connection set-up: " + reply.text);
        }
    }
    return connection;
}

// An idle connection is used even during the fail-fast period; only a call that needs a new one is
// refused. The lock is released before Connect, so a slow connect does not hold up calls that can
// use the pool.
std::unique_ptr<RedisClient::Connection> RedisClient::Take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        if (std::chrono::steady_clock::now() < failFastUntil_) throw RedisError(lastConnectError_);
    }
    try {
        return Connect();
    } catch (const RedisError& error) {
        std::lock_guard lock(mutex_);
        // Counted from the moment of failure, not from the start of the attempt, which may itself
        // have used up the whole timeout.
        failFastUntil_ = std::chrono::steady_clock::now() + kFailFast;
        lastConnectError_ = error.what();
        throw;
    }
}

// A connection that is broken or finds the pool full is closed when its pointer is destroyed.
void RedisClient::Give(std::unique_ptr<Connection> connection) {
    if (!connection || connection->broken) return;
    std::lock_guard lock(mutex_);
    if (idle_.size() < poolSize_) idle_.push_back(std::move(connection));
}

// Holds a reference to the client, which must therefore outlive it.
RedisClient::InFlight::InFlight(RedisClient& client, std::unique_ptr<Connection> connection, std::size_t count)
    : client_(client), connection_(std::move(connection)), count_(count) {}

RedisClient::InFlight::~InFlight() {
    if (!connection_) return;
    // Replies never read: the connection cannot be used again.
    connection_->broken = true;
    client_.Give(std::move(connection_));
}

std::vector<RedisReply> RedisClient::InFlight::Replies() {
    if (!connection_) throw RedisError("Redis: the replies were already read");
    // Taking the connection out first makes a second call throw and leaves the destructor nothing
    // to do.
    auto connection = std::move(connection_);
    try {
        auto replies = connection->Read(count_);
        client_.Give(std::move(connection));
        return replies;
    } catch (...) {
        // After a transport failure Read has marked the connection broken, so Give closes it.
        client_.Give(std::move(connection));
        throw;
    }
}

std::unique_ptr<RedisClient::InFlight> RedisClient::Send(const std::vector<Command>& commands) {
    auto connection = Take();
    try {
        connection->Append(commands);
        connection->Flush();
    } catch (...) {
        Give(std::move(connection));
        throw;
    }
    // make_unique could not reach the private constructor.
    return std::unique_ptr<InFlight>(new InFlight(*this, std::move(connection), commands.size()));
}

std::vector<RedisReply> RedisClient::Pipeline(const std::vector<Command>& commands) {
    Lease lease(*this);
    return (*lease).Send(commands);
}

std::vector<RedisReply> RedisClient::Transaction(const std::vector<Command>& commands) {
    static const Command kMulti = {"MULTI"};
    static const Command kExec = {"EXEC"};
    std::vector<RedisReply> replies;
    {
        Lease lease(*this);
        (*lease).Append(kMulti);
        (*lease).Append(commands);
        (*lease).Append(kExec);
        // MULTI and EXEC add one reply each: two commands give OK, QUEUED, QUEUED and the EXEC
        // array, four in all. Only the last holds results.
        replies = (*lease).Read(commands.size() + 2);
    }
    RedisReply& exec = replies.back();
    if (exec.type == RedisReply::Type::Error) throw RedisError("Redis: " + exec.text);
    // A command that Redis refused to queue aborts the transaction (EXECABORT above);
    // a nil EXEC would mean a WATCH fired, which these transactions never set.
    if (exec.type != RedisReply::Type::Array || exec.items.size() != commands.size())
        throw RedisError("Redis answered a transaction with an unexpected shape");
    // Moved explicitly, since a member reached through a reference would otherwise be copied.
    return std::move(exec.items);
}

RedisReply RedisClient::Run(const Command& command) {
    auto replies = Pipeline({command});
    if (replies[0].type == RedisReply::Type::Error) throw RedisError("Redis: " + replies[0].text);
    return std::move(replies[0]);
}

// Returns a copy, because another thread may clear the cached hash at any time. Two threads may
// both load the script; they store the same value, as the hash depends only on the source.
std::string RedisClient::LoadedSha(RedisScript& script) {
    {
        std::lock_guard lock(scriptMutex_);
        if (!script.sha1.empty()) return script.sha1;
    }
    std::string sha = Run({"SCRIPT", "LOAD", script.source}).Text();
    std::lock_guard lock(scriptMutex_);
    script.sha1 = sha;
    return sha;
}

namespace {

// EVALSHA needs the key count to tell keys from arguments: two keys and three arguments make eight
// parts.
RedisClient::Command EvalShaCommand(const std::string& sha, const std::vector<std::string>& keys,
                                    const std::vector<std::string>& args) {
    RedisClient::Command command = {"EVALSHA", sha, std::to_string(keys.size())};
    command.insert(command.end(), keys.begin(), keys.end());
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
bool Forgotten(const RedisReply& reply) {
    return reply.type == RedisReply::Type::Error && reply.text.rfind("NOSCRIPT", 0) == 0;
}

}  // namespace

// Only a NOSCRIPT answer leads to the second attempt. The script did not run then, so sending it
// again cannot apply its writes twice.
RedisReply RedisClient::Eval(RedisScript& script, const std::vector<std::string>& keys,
                             const std::vector<std::string>& args, RedisWait* wait) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<Command> commands = {EvalShaCommand(LoadedSha(script), keys, args)};
        if (wait) commands.push_back({"WAIT", std::to_string(wait->replicas), std::to_string(wait->timeoutMs)});
        auto replies = Pipeline(commands);
        RedisReply& reply = replies[0];
        if (reply.type != RedisReply::Type::Error) {
            if (wait) {
                // The script has already run here, so this throw does not undo its writes.
                if (replies[1].type != RedisReply::Type::Integer) throw RedisError("Redis: WAIT " + replies[1].text);
                // May be lower than the number asked for when WAIT timed out; that is not an error
                // here, so the caller has to compare.
                wait->acked = replies[1].integer;
            }
            return std::move(reply);
        }
        if (!Forgotten(reply)) throw RedisError("Redis script: " + reply.text);
        std::lock_guard lock(scriptMutex_);
        script.sha1.clear();  // a restarted Redis forgot the script: load it again
    }
    throw RedisError("Redis keeps forgetting a script");
}

// The batch is not atomic: when one list fails, the writes of those that ran stay.
std::vector<RedisReply> RedisClient::EvalMany(RedisScript& script, const std::vector<std::string>& keys,
                                              const std::vector<std::vector<std::string>>& argLists) {
    std::vector<Command> commands;
    commands.reserve(argLists.size());
    const std::string sha = LoadedSha(script);
    for (const auto& args : argLists) commands.push_back(EvalShaCommand(sha, keys, args));
    auto replies = Pipeline(commands);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        if (Forgotten(replies[i])) {
            {
                std::lock_guard lock(scriptMutex_);
                script.sha1.clear();
            }
            // Runs this list alone, after the whole batch, so a retried list may take effect later
            // than ones that follow it.
            replies[i] = Eval(script, keys, argLists[i]);
        } else if (replies[i].type == RedisReply::Type::Error) {
            throw RedisError("Redis script: " + replies[i].text);
        }
    }
    return replies;
}

std::string RedisClient::RunId() {
    const std::string info = Run({"INFO", "server"}).Text();
    const auto at = info.find("run_id:");
    if (at == std::string::npos) throw RedisError("Redis INFO names no run_id");
    const auto end = info.find_first_of("\r\n", at);
    // Skips the 7 characters of "run_id:". With the label at 100 and the line end at 111, it takes
    // 4 characters from 107.
    return info.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}
