/*
 * Sets up what a server test runs against: a throw-away database, settings that suit it, and a
 * server in the same process with a client connected to it. A TestDatabase comes first, its URL
 * goes into TestSettings, and those settings into TestServer. For databases with ranks in Redis, a
 * registry shared under a mutex maps the URL to the Redis address and key prefix, so the URL alone
 * is enough to find them. A backend that is not configured leaves a skip reason instead of a
 * failure.
 */
#include "support/TestServer.h"

#include <libpq-fe.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>

namespace {

// For statements that return no rows, as only those end in PGRES_COMMAND_OK. `error` is written on
// failure only.
bool RunPg(const std::string& url, const std::string& sql, std::string& error) {
    PGconn* conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
        // libpq hands out a connection object even when connecting failed, and it has to be freed
        // too.
        PQfinish(conn);
        return false;
    }
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) error = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    return ok;
}

// Test databases whose ranks live in Redis, by URL, so TestSettings(url) finds them.
struct RanksOf {
    std::string ranks;
    std::string prefix;
};
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, RanksOf>& Registry() {
    static std::map<std::string, RanksOf> registry;
    return registry;
}

// Returns a copy, so the caller can use it after the lock is released.
std::optional<RanksOf> RegisteredRanks(const std::string& dbUrl) {
    std::lock_guard lock(RegistryMutex());
    const auto found = Registry().find(dbUrl);
    if (found == Registry().end()) return std::nullopt;
    return found->second;
}

}  // namespace

// Starts with a comma because it is meant to follow other JSON members; dump() adds the quotes and
// escapes. Empty for a database without registered ranks, so it can be appended in every case.
std::string RanksMembers(const std::string& dbUrl) {
    const auto ranks = RegisteredRanks(dbUrl);
    if (!ranks) return "";
    return ",\"ranks\":" + nlohmann::json(ranks->ranks).dump() + ",\"ranksPrefix\":" + nlohmann::json(ranks->prefix).dump();
}

TestDatabase::TestDatabase(Kind kind) : kind_(kind) {
    std::random_device random;
    // Pid and random number keep the names of parallel test processes apart.
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(random() % 100000000);
    if (kind == Kind::Sqlite) {
        folder_ = (std::filesystem::temp_directory_path() / ("qm-server-test-" + tag)).string();
        std::filesystem::create_directories(folder_);
        url_ = "sqlite:" + folder_ + "/quillmere.db";
        return;
    }
    if (kind == Kind::PostgresRedis) {
        const char* redis = std::getenv("QM_TEST_REDIS_URL");
        if (redis == nullptr || *redis == '\0') {
            skipReason_ = "QM_TEST_REDIS_URL is not set: run the tests through scripts/test-env to include Redis";
            return;
        }
        ranks_ = redis;
        // The prefix keeps this database's keys apart from those of others on the same Redis
        // server. PostgreSQL is set up next, as this kind needs both.
        ranksPrefix_ = "qmtest:" + tag + ":";
    }
    const char* base = std::getenv("QM_TEST_PG_URL");
    if (base == nullptr || *base == '\0') {
        skipReason_ =
            "QM_TEST_PG_URL is not set: run the tests through scripts/test-env to include PostgreSQL";
        return;
    }
    adminUrl_ = base;
    dbName_ = "qm_t_" + tag;
    std::string error;
    // The name consists of lower-case letters, digits and underscores, so it can stand in the
    // statement without quotes.
    if (!RunPg(adminUrl_, "CREATE DATABASE " + dbName_, error)) {
        skipReason_ = "cannot create a PostgreSQL test database: " + error;
        return;
    }
    // Swaps the database name after the last slash: a URL ending in "/postgres" then ends in
    // "/qm_t_12_34".
    const auto slash = adminUrl_.rfind('/');
    url_ = adminUrl_.substr(0, slash + 1) + dbName_;
    if (kind == Kind::PostgresRedis) {
        std::lock_guard lock(RegistryMutex());
        Registry()[url_] = RanksOf{ranks_, ranksPrefix_};
    }
}

TestDatabase::~TestDatabase() {
    if (kind_ == Kind::Sqlite) {
        std::error_code ignored;
        // Only drops what was created: url_ stays empty when CREATE DATABASE failed, although
        // dbName_ is set by then.
        std::filesystem::remove_all(folder_, ignored);
    } else if (!dbName_.empty() && !url_.empty()) {
        {
            // The inner block releases the lock before the slower DROP DATABASE, so other tests
            // need not wait for it.
            std::lock_guard lock(RegistryMutex());
            Registry().erase(url_);
        }
        std::string error;
        // FORCE ends sessions that are still connected, which would otherwise make the drop fail.
        RunPg(adminUrl_, "DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)", error);
    }
}

ServerSettings TestSettings(const std::string& dbUrl) {
    spdlog::set_level(spdlog::level::warn);
    ServerSettings settings;
    // Port 0 lets the system choose a free port, so servers can run side by side; TestServer asks
    // for it after the start.
    settings.listen = "127.0.0.1:0";
    settings.db = dbUrl;
    settings.accessLog = false;
    // High enough to stay out of the way; a test of the limit sets its own lower values.
    settings.rateLimitPerSecond = 1e6;
    settings.rateLimitBurst = 1e6;
    settings.httpThreads = 8;
    settings.dbReaders = 4;
    settings.dbWriters = 2;
    settings.adminPollMs = 60000;  // tests sync admin changes by hand
    if (const auto ranks = RegisteredRanks(dbUrl)) {
        settings.ranks = ranks->ranks;
        settings.ranksPrefix = ranks->prefix;
    }
    return settings;
}

TestServer::TestServer(ServerSettings settings, const Clock& clock)
    : app_(std::make_unique<ServerApp>(std::move(settings), clock)) {
    // The port is known only after Start, so the client is made afterwards.
    app_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", app_->Port());
    client_->set_connection_timeout(5);
    client_->set_read_timeout(10);
}

TestServer::~TestServer() {
    // The client goes first, closing its connection before the server stops.
    client_.reset();
    app_->Stop();
}

// GoogleTest puts these into test names, where letters and digits are accepted but spaces and
// dashes are not.
std::string BackendName(const testing::TestParamInfo<TestDatabase::Kind>& info) {
    switch (info.param) {
        case TestDatabase::Kind::Sqlite:
            return "Sqlite";
        case TestDatabase::Kind::Postgres:
            return "Postgres";
        case TestDatabase::Kind::PostgresRedis:
            return "PostgresRedis";
    }
    return "Unknown";
}

void BackendTest::SetUp() {
    db_ = std::make_unique<TestDatabase>(GetParam());
    // Skipping in SetUp keeps the test body from running without a usable database.
    if (!db_->Available()) GTEST_SKIP() << db_->SkipReason();
}
