#include "db/PgDatabase.h"

#include "db/MaskedUrl.h"

#include <libpq-fe.h>

#include <unordered_map>

namespace {

class PgSession : public Session {
public:
    explicit PgSession(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            throw DbError("cannot connect to PostgreSQL: " + message, false);
        }
        ApplySessionSettings();
    }

    ~PgSession() override { PQfinish(conn_); }
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params) override {
        Sync();
        PGresult* result = Run(sql, params);
        std::vector<SqlRow> rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            row.cells.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.cells.emplace_back(std::monostate{});
                } else {
                    row.cells.emplace_back(std::string(PQgetvalue(result, r, c),
                                                       static_cast<std::size_t>(PQgetlength(result, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    std::int64_t Execute(std::string_view sql, const SqlParams& params) override {
        Sync();
        PGresult* result = Run(sql, params);
        const char* changed = PQcmdTuples(result);
        const std::int64_t count = (changed && *changed) ? std::stoll(changed) : 0;
        PQclear(result);
        return count;
    }

    void Script(std::string_view sql) override {
        Sync();
        PGresult* result = PQexec(conn_, std::string(sql).c_str());
        Check(result);
        PQclear(result);
    }

    void Send(std::string_view sql, const SqlParams& params) override {
        if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) {
            (void)Execute(sql, params);  // the connection cannot pipeline (it is busy or broken)
            return;
        }
        std::string key(sql);
        auto found = prepared_.find(key);
        if (found == prepared_.end()) {
            // Prepared in the same pipeline; forgotten again by Sync() if that failed.
            std::string name = "q" + std::to_string(++statementsNamed_);
            if (PQsendPrepare(conn_, name.c_str(), key.c_str(), 0, nullptr) != 1) FailSend();
            found = prepared_.emplace(std::move(key), std::move(name)).first;
            unconfirmed_.push_back(found->first);
        }
        const Bound bound(params);
        if (PQsendQueryPrepared(conn_, found->second.c_str(), static_cast<int>(bound.values.size()),
                                bound.values.data(), nullptr, nullptr, 0) != 1) {
            FailSend();
        }
    }

    // Ends the pipeline: reads every sent statement's result up to the sync point, then
    // leaves pipeline mode (also on failure, so the session can roll back at once).
    void Sync() override {
        if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF) return;
        std::string failure;
        std::string state;
        const bool synced = PQpipelineSync(conn_) == 1;
        if (!synced) failure = PQerrorMessage(conn_);
        // Each sent statement answers with its result then a null, the sync point with
        // PGRES_PIPELINE_SYNC; a broken connection answers nulls only.
        while (synced) {
            PGresult* result = PQgetResult(conn_);
            if (result == nullptr) {
                if (PQstatus(conn_) == CONNECTION_BAD) break;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(result);
                break;
            }
            // The statements after a failed one come back aborted: the first failure counts.
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED &&
                failure.empty()) {
                failure = PQresultErrorMessage(result);
                if (const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE)) state = code;
                if (failure.empty()) failure = "a pipelined statement failed";
            }
            PQclear(result);
        }
        const auto unconfirmed = std::move(unconfirmed_);
        unconfirmed_.clear();
        if (PQstatus(conn_) != CONNECTION_BAD) (void)PQexitPipelineMode(conn_);
        if (failure.empty() && PQstatus(conn_) != CONNECTION_BAD) return;
        // A statement prepared in this pipeline may not exist: prepare it again next time.
        for (const auto& key : unconfirmed) prepared_.erase(key);
        if (failure.empty()) failure = PQerrorMessage(conn_);
        Fail(failure, state.empty() ? nullptr : state.c_str());
    }

private:
    // A commit is answered only once it is on disk, whatever the server's default.
    void ApplySessionSettings() { Script("SET synchronous_commit = on; SET client_min_messages = warning;"); }

    PGresult* Run(std::string_view sql, const SqlParams& params) {
        std::string key(sql);
        auto found = prepared_.find(key);
        if (found == prepared_.end()) {
            std::string name = "q" + std::to_string(++statementsNamed_);
            PGresult* prepared = PQprepare(conn_, name.c_str(), key.c_str(), 0, nullptr);
            Check(prepared);
            PQclear(prepared);
            found = prepared_.emplace(std::move(key), std::move(name)).first;
        }
        const Bound bound(params);
        PGresult* result = PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(bound.values.size()),
                                          bound.values.data(), nullptr, nullptr, 0);
        Check(result);
        return result;
    }

    // The parameters as libpq's text values (null pointers for SQL NULL).
    struct Bound {
        explicit Bound(const SqlParams& params) : texts(params.size()), values(params.size(), nullptr) {
            for (std::size_t i = 0; i < params.size(); ++i) {
                if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
                    texts[i] = std::to_string(*number);
                    values[i] = texts[i].c_str();
                } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                    values[i] = text->c_str();
                }
            }
        }
        std::vector<std::string> texts;
        std::vector<const char*> values;
    };

    // A statement could not even be queued (the connection broke): the pipeline is
    // abandoned and its failure thrown.
    [[noreturn]] void FailSend() {
        const std::string message = PQerrorMessage(conn_);
        Sync();  // throws the failure of the statements sent so far, or of the connection
        Fail(message, nullptr);
    }

    void Check(PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
        std::string stateCopy = state ? state : "";
        PQclear(result);
        Fail(message, stateCopy.empty() ? nullptr : stateCopy.c_str());
    }

    // Throws the failure as a DbError; a broken connection is connected again first.
    [[noreturn]] void Fail(std::string message, const char* state) {
        const bool constraint = state != nullptr && state[0] == '2' && state[1] == '3';
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        if (PQstatus(conn_) == CONNECTION_BAD) {
            // Connect again at once; its prepared statements and settings are gone.
            PQreset(conn_);
            prepared_.clear();
            const bool back = PQstatus(conn_) == CONNECTION_OK;
            if (back) ApplySessionSettings();
            throw DbError("PostgreSQL: " + message, constraint, back);
        }
        throw DbError("PostgreSQL: " + message, constraint);
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> prepared_;
    // Names are never reused: a statement forgotten after a failed pipeline may exist.
    std::size_t statementsNamed_ = 0;
    // The texts prepared in the open pipeline.
    std::vector<std::string> unconfirmed_;
};

}  // namespace

PgDatabase::PgDatabase(std::string url) : url_(std::move(url)) {
    // Connecting once up front turns a bad URL into a clear start-up error.
    PgSession probe(url_);
}

PgDatabase::~PgDatabase() = default;

std::unique_ptr<Session> PgDatabase::Connect() { return std::make_unique<PgSession>(url_); }

bool PgDatabase::TryLockOwner() {
    if (lockSession_) return true;
    auto session = Connect();
    const auto rows =
        session->Query("SELECT pg_try_advisory_lock($1::bigint)", {std::int64_t{kOwnerLockKey}});
    if (rows.empty() || rows[0].Text(0) != "t") return false;
    lockSession_ = std::move(session);
    return true;
}

bool PgDatabase::TryLockShared() {
    if (lockSession_) return true;
    auto session = Connect();
    const auto rows =
        session->Query("SELECT pg_try_advisory_lock_shared($1::bigint)", {std::int64_t{kOwnerLockKey}});
    if (rows.empty() || rows[0].Text(0) != "t") return false;
    lockSession_ = std::move(session);
    return true;
}

std::string PgDatabase::Describe() const { return MaskedUrl(url_); }
