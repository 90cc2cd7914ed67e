#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "app/ServerApp.h"
#include "app/ServerSettings.h"
#include "service/Clock.h"
#include "support/Wire.h"

// A database for one test: a SQLite file in a fresh temporary folder, or a fresh
// PostgreSQL database created on the cluster named by QM_TEST_PG_URL (dropped at the end).
// PostgresRedis is the PostgreSQL one with the ranks in the Redis named by
// QM_TEST_REDIS_URL, under a key prefix of its own; TestSettings(Url()) then sets them.
class TestDatabase {
public:
    enum class Kind { Sqlite, Postgres, PostgresRedis };

    explicit TestDatabase(Kind kind);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // False (with the reason) when the backend cannot run here; the test should skip.
    [[nodiscard]] bool Available() const { return !url_.empty(); }
    [[nodiscard]] const std::string& SkipReason() const { return skipReason_; }
    [[nodiscard]] const std::string& Url() const { return url_; }
    [[nodiscard]] const std::string& Folder() const { return folder_; }
    // "memory", or the Redis URL of a PostgresRedis database, and its key prefix.
    [[nodiscard]] const std::string& Ranks() const { return ranks_; }
    [[nodiscard]] const std::string& RanksPrefix() const { return ranksPrefix_; }

private:
    Kind kind_;
    std::string url_;
    std::string folder_;
    std::string adminUrl_;
    std::string dbName_;
    std::string skipReason_;
    std::string ranks_ = "memory";
    std::string ranksPrefix_ = "quillmere:";
};

// The settings members that put a server on this database's ranks, as JSON text to add
// to a settings file: "" for in-memory ranks, else ,"ranks":...,"ranksPrefix":...
[[nodiscard]] std::string RanksMembers(const std::string& dbUrl);

// Settings for tests: loopback on a free port, quiet log, no rate limit in the way.
[[nodiscard]] ServerSettings TestSettings(const std::string& dbUrl);

// The real server in this process on a loopback port, with an httplib client to it.
// Stops and joins on scope exit.
class TestServer {
public:
    TestServer(ServerSettings settings, const Clock& clock);
    ~TestServer();

    [[nodiscard]] ServerApp& App() { return *app_; }
    [[nodiscard]] httplib::Client& Client() { return *client_; }
    [[nodiscard]] int Port() const { return app_->Port(); }

    wire::Reply Post(const std::string& endpoint, const nlohmann::json& object,
                     wire::Form form = wire::Form::UrlEncoded) {
        return wire::Post(*client_, endpoint, object, form);
    }

private:
    std::unique_ptr<ServerApp> app_;
    std::unique_ptr<httplib::Client> client_;
};

// Backend parameter for TEST_P suites.
std::string BackendName(const testing::TestParamInfo<TestDatabase::Kind>& info);

// Fixture base: one database per test on the parameter's backend, skipping PostgreSQL
// when no cluster is configured.
class BackendTest : public testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override;
    std::unique_ptr<TestDatabase> db_;
};

#define QM_BACKENDS                                                                                    \
    testing::Values(TestDatabase::Kind::Sqlite, TestDatabase::Kind::Postgres,                            \
                    TestDatabase::Kind::PostgresRedis),                                                  \
        BackendName
