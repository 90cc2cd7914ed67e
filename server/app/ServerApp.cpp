#include "app/ServerApp.h"

#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <stdexcept>

#include "app/SharedRanks.h"
#include "db/Database.h"
#include "db/Migrator.h"
#include "db/SessionPool.h"
#include "db/WriteQueue.h"
#include "http/EventServer.h"
#include "http/HttpFrontend.h"
#include "http/Metrics.h"
#include "http/RateLimiter.h"
#include "http/UnknownIdBudget.h"
#include "service/TournamentService.h"

namespace {

// Held while one server of a cluster applies the migrations.
constexpr std::int64_t kMigrationLockKey = 0x516d4d696772;  // "QmMigr"

// Write sessions when the settings leave it open. SQLite has one writer at a time. On
// PostgreSQL a group commit holds its session until its answers are ready; with the ranks
// in Redis that includes the ranks script and the replicas' WAIT after the COMMIT, so a
// server needs twice the sessions to keep the same number of commits under way (at 64
// connections one server wrote about 10,000/s with 8 and 15,400/s with 16; the in-memory
// ranks wrote the same with 8 and 16).
std::size_t DefaultWriters(Database::Kind kind, bool ranksInRedis) {
    if (kind == Database::Kind::Sqlite) return 1;
    return ranksInRedis ? 16 : 8;
}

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
    // The port first: a second server on it is refused before it touches any database.
    // Clients that connect during the start-up below wait in the backlog.
    RaiseDescriptorLimit();
    EventServer::Hooks hooks;
    hooks.handle = [this](HttpRequest& request) { return frontend_->Handle(request); };
    hooks.refuse = [this](const HttpRequest& partial, int status, const std::string& reason) {
        return frontend_->Refuse(partial, status, reason);
    };
    http_ = std::make_unique<EventServer>(settings_, static_cast<std::size_t>(settings_.httpThreads), std::move(hooks));
    const auto colon = settings_.listen.rfind(':');
    const std::string host = settings_.listen.substr(0, colon);
    port_ = http_->Listen(host, std::stoi(settings_.listen.substr(colon + 1)));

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
    if (writers == 0) writers = DefaultWriters(database_->GetKind(), settings_.RanksInRedis());
    if (database_->GetKind() == Database::Kind::Sqlite)
        writers = 1;  // SQLite has one writer at a time anyway
    reads_ = std::make_unique<SessionPool>(*database_, static_cast<std::size_t>(settings_.dbReaders));
    writes_ =
        std::make_unique<WriteQueue>(*database_, writers, static_cast<std::size_t>(settings_.writeBatchMax));
    TournamentService::StandingsFactory standings;
    if (shared_) standings = shared_->Standings(*reads_, [this] { return service_->LiveTournaments(); });
    service_ = std::make_unique<TournamentService>(settings_, clock_, *reads_, *writes_, standings);
    service_->Start();
    if (shared_) {
        shared_->ShareCards(*service_);
        shared_->Start();
    }

    metrics_ = std::make_unique<Metrics>();
    metrics_->AddGauge("quillmere_ranked_players", "Ranked players in the running tournament.",
                       [this] { return static_cast<double>(service_->RankedInCurrent()); });
    metrics_->AddGauge("quillmere_cached_standings", "Tournaments whose standings are in memory.",
                       [this] { return static_cast<double>(service_->CachedStandings()); });
    metrics_->AddGauge("quillmere_rank_rebuild_ms", "Time the start-up rank rebuild took.",
                       [this] { return static_cast<double>(service_->LastRebuildMs()); });
    metrics_->AddGauge("quillmere_write_commits", "Group commits so far.",
                       [this] { return static_cast<double>(writes_->Commits()); });
    metrics_->AddGauge("quillmere_write_jobs", "Writes committed so far.",
                       [this] { return static_cast<double>(writes_->JobsCommitted()); });
    if (shared_) {
        metrics_->AddGauge("quillmere_redis_rank_rebuilds", "Rebuilds of the shared ranks this server ran.",
                           [this] { return static_cast<double>(shared_->Keeper().Rebuilds()); });
        metrics_->AddGauge("quillmere_redis_replica_reads", "Rank, page and count reads sent to a replica.",
                           [this] { return static_cast<double>(shared_->Replicas().ReplicaReads()); });
        metrics_->AddGauge("quillmere_redis_primary_reads",
                           "Rank, page and count reads sent to the primary while it has replicas to read.",
                           [this] { return static_cast<double>(shared_->Replicas().PrimaryReads()); });
        metrics_->AddGauge("quillmere_redis_short_waits",
                           "Writes whose WAIT ended before every replica had confirmed them.",
                           [this] { return static_cast<double>(shared_->Replicas().ShortWaits()); });
        limiter_ = shared_->Limiter(clock_, settings_.rateLimitPerSecond, settings_.rateLimitBurst);
    } else {
        limiter_ = std::make_unique<RateLimiter>(clock_, settings_.rateLimitPerSecond, settings_.rateLimitBurst);
    }
    unknownIds_ = std::make_unique<UnknownIdBudget>(
        clock_, UnknownIdBudget::Limits{settings_.unknownIdPerSecond, settings_.unknownIdBurst,
                                        settings_.unknownIdSlowSeconds, settings_.unknownIdPenaltySeconds});
    frontend_ = std::make_unique<HttpFrontend>(settings_, *service_, *metrics_, *limiter_, *unknownIds_);
    AddConnectionMetrics();

    http_->Start();
    ticker_ = std::thread([this] { TickerLoop(); });
    started_ = true;
    spdlog::info("quillmere-server listening on {}:{}", host, port_);
}

void ServerApp::RaiseDescriptorLimit() {
    // Every open connection is a descriptor; the default soft limit (1024) would cap
    // the server far below what the event loop can hold.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void ServerApp::AddConnectionMetrics() {
    const EventServer::Counters& stats = http_->Stats();
    auto add = [this](const char* name, const char* help, const std::atomic<std::uint64_t>& value) {
        metrics_->AddGauge(name, help, [&value] { return static_cast<double>(value.load()); });
    };
    metrics_->AddGauge("quillmere_open_connections", "Client connections open now.",
                       [&stats] { return static_cast<double>(stats.open.load()); });
    add("quillmere_connections_accepted_total", "Client connections accepted.", stats.accepted);
    add("quillmere_connections_refused_per_address_total",
        "Connections refused because their address had maxConnectionsPerAddress open.", stats.refusedPerAddress);
    add("quillmere_connections_refused_full_total", "Connections refused because the server was full.",
        stats.refusedFull);
    add("quillmere_connections_closed_idle_total", "Idle connections closed (deadline, or room for new ones).",
        stats.closedIdle);
    add("quillmere_connections_timed_out_total", "Requests or answers that missed their deadline.",
        stats.timedOut);
    add("quillmere_requests_refused_while_read_total", "Requests refused by the head or body limits.",
        stats.refusedRequests);
    metrics_->AddGauge("quillmere_unknown_user_answers_total", "Answers saying a userId is unknown.",
                       [this] { return static_cast<double>(unknownIds_->UnknownAnswers()); });
    metrics_->AddGauge("quillmere_unknown_user_over_budget_total",
                       "Unknown-userId answers beyond the shared budget (each slows its address).",
                       [this] { return static_cast<double>(unknownIds_->OverBudget()); });
    metrics_->AddGauge("quillmere_unknown_user_slowed_requests_total",
                       "Requests refused because their address is slowed by the unknown-userId budget.",
                       [this] { return static_cast<double>(unknownIds_->SlowedRequests()); });
    metrics_->AddGauge("quillmere_unknown_user_slowed_addresses", "Addresses slowed now.",
                       [this] { return static_cast<double>(unknownIds_->SlowedAddresses()); });
}

void ServerApp::TickerLoop() {
    std::unique_lock lock(stopMutex_);
    while (!stopping_) {
        stopped_.wait_for(lock, std::chrono::milliseconds(settings_.adminPollMs), [&] { return stopping_; });
        if (stopping_) break;
        lock.unlock();
        try {
            frontend_->FlushLog();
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
        // Stops accepting; requests under way finish and are answered within the grace.
        http_->Stop();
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
