#include "app/ServerApp.h"

#include <httplib.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "app/SharedRanks.h"
#include "db/Database.h"
#include "db/Migrator.h"
#include "db/SessionPool.h"
#include "db/WriteQueue.h"
#include "http/HttpFrontend.h"
#include "http/Metrics.h"
#include "http/RateLimiter.h"
#include "service/TournamentService.h"

namespace {

// The packaged cpp-httplib listens with a backlog of 5, which drops connection attempts
// (and costs clients a one-second SYN retry) as soon as a few phones connect at once.
// Listening again on the same socket only changes the backlog; the socket is found by
// its port among this process's descriptors.
void RaiseListenBacklog(int port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        int boundPort = -1;
        if (address.ss_family == AF_INET)
            boundPort = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (address.ss_family == AF_INET6)
            boundPort = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        if (boundPort == port) listen(fd, SOMAXCONN);
    }
}

// Held while one server of a cluster applies the migrations.
constexpr std::int64_t kMigrationLockKey = 0x516d4d696772;  // "QmMigr"

}  // namespace

ServerApp::ServerApp(ServerSettings settings, const Clock& clock)
    : settings_(std::move(settings)), clock_(clock) {}

ServerApp::~ServerApp() {
    Stop();
    // A start that failed half-way may have left the ranks keeper running.
    if (shared_) shared_->Stop();
}

void ServerApp::Start() {
    if (const auto problems = settings_.Problems(); !problems.empty()) {
        std::string text = "settings are not usable:";
        for (const auto& problem : problems) text += "\n  " + problem;
        throw std::runtime_error(text);
    }
    if (settings_.RanksInRedis()) shared_ = std::make_unique<SharedRanks>(settings_);
    database_ = Database::Open(settings_.db);
    if (settings_.RanksInRedis()) {
        // Shared with every other server that keeps its ranks in Redis; a server with
        // ranks in memory holds it alone, so the two kinds never serve one database.
        if (!database_->TryLockShared()) {
            throw std::runtime_error("a quillmere-server with ranks in memory already serves " +
                                     database_->Describe() +
                                     "; servers with ranks in Redis cannot share the database with it");
        }
    } else if (!database_->TryLockOwner()) {
        throw std::runtime_error("another quillmere-server already serves " + database_->Describe() +
                                 " (its owner lock is held). Only one server process may own a database's "
                                 "rank index; stop the other "
                                 "process first. The admin command works alongside it.");
    }
    {
        auto session = database_->Connect();
        // Servers of a cluster start together: one migrates at a time.
        if (settings_.RanksInRedis()) session->Query("SELECT pg_advisory_lock($1::bigint)", {kMigrationLockKey});
        const int applied = Migrator::Apply(*session, Migrator::BuiltIn(), clock_.NowMs());
        if (settings_.RanksInRedis()) session->Query("SELECT pg_advisory_unlock($1::bigint)", {kMigrationLockKey});
        spdlog::info("database {}: schema version {} ({} migrations applied)", database_->Describe(),
                     Migrator::CurrentVersion(*session), applied);
        if (database_->GetKind() == Database::Kind::Postgres) {
            // Fresh statistics let the planner walk both primary keys in step during the
            // batched rebuild below (without them it may hash a whole table per batch).
            session->Script("ANALYZE players; ANALYZE entries");
        }
    }
    std::size_t writers = static_cast<std::size_t>(settings_.dbWriters);
    if (writers == 0) writers = database_->GetKind() == Database::Kind::Sqlite ? 1 : 8;
    if (database_->GetKind() == Database::Kind::Sqlite)
        writers = 1;  // SQLite has one writer at a time anyway
    reads_ = std::make_unique<SessionPool>(*database_, static_cast<std::size_t>(settings_.dbReaders));
    writes_ =
        std::make_unique<WriteQueue>(*database_, writers, static_cast<std::size_t>(settings_.writeBatchMax));
    TournamentService::StandingsFactory standings;
    if (shared_) standings = shared_->Standings(*reads_, [this] { return service_->LiveTournaments(); });
    service_ = std::make_unique<TournamentService>(settings_, clock_, *reads_, *writes_, standings);
    service_->Start();
    if (shared_) shared_->Start();

    metrics_ = std::make_unique<Metrics>();
    metrics_->AddGauge("quillmere_ranked_players", "Ranked players in the running tournament.",
                       [this] { return static_cast<double>(service_->RankedInCurrent()); });
    metrics_->AddGauge("quillmere_rank_rebuild_ms", "Time the start-up rank rebuild took.",
                       [this] { return static_cast<double>(service_->LastRebuildMs()); });
    metrics_->AddGauge("quillmere_write_commits", "Group commits so far.",
                       [this] { return static_cast<double>(writes_->Commits()); });
    metrics_->AddGauge("quillmere_write_jobs", "Writes committed so far.",
                       [this] { return static_cast<double>(writes_->JobsCommitted()); });
    if (shared_) {
        metrics_->AddGauge("quillmere_redis_rank_rebuilds", "Rebuilds of the shared ranks this server ran.",
                           [this] { return static_cast<double>(shared_->Keeper().Rebuilds()); });
        limiter_ = shared_->Limiter(clock_, settings_.rateLimitPerSecond, settings_.rateLimitBurst);
    } else {
        limiter_ = std::make_unique<RateLimiter>(clock_, settings_.rateLimitPerSecond, settings_.rateLimitBurst);
    }
    frontend_ = std::make_unique<HttpFrontend>(settings_, *service_, *metrics_, *limiter_);

    http_ = std::make_unique<httplib::Server>();
    const int threads = settings_.httpThreads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http_->set_keep_alive_max_count(1000);
    http_->set_tcp_nodelay(true);
    frontend_->Install(*http_);

    const auto colon = settings_.listen.rfind(':');
    const std::string host = settings_.listen.substr(0, colon);
    const int port = std::stoi(settings_.listen.substr(colon + 1));
    port_ = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("cannot listen on " + settings_.listen);
    RaiseListenBacklog(port_);

    listener_ = std::thread([this] { http_->listen_after_bind(); });
    ticker_ = std::thread([this] { TickerLoop(); });
    started_ = true;
    spdlog::info("quillmere-server listening on {}:{}", host, port_);
}

void ServerApp::TickerLoop() {
    std::unique_lock lock(stopMutex_);
    while (!stopping_) {
        stopped_.wait_for(lock, std::chrono::milliseconds(settings_.adminPollMs), [&] { return stopping_; });
        if (stopping_) break;
        lock.unlock();
        try {
            service_->SyncAdminChanges();
            service_->Tick();
        } catch (const std::exception& error) {
            spdlog::error("background tick: {}", error.what());
        }
        lock.lock();
    }
}

void ServerApp::Stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    std::call_once(stopOnce_, [this] {
        if (!started_) return;
        // Closes the listening socket; the thread pool finishes requests already read.
        http_->stop();
        if (listener_.joinable()) listener_.join();
        if (ticker_.joinable()) ticker_.join();
        if (shared_) shared_->Stop();
        writes_->Stop();
        spdlog::info("quillmere-server stopped");
    });
}

void ServerApp::WaitUntilStopped() {
    std::unique_lock lock(stopMutex_);
    stopped_.wait(lock, [&] { return stopping_; });
}
