/*
 * Brings up a whole cluster through shell scripts and lets tests break and restart its parts. The
 * constructor runs cluster-up and learns the database and balancer from the cluster.env it leaves;
 * a failure is kept as text for the test to look at before using anything else. Ports, logs, pid
 * files and start helpers are then found by name under dir_, and processes are signalled through
 * PidFile. StoredStandings goes around the servers and asks PostgreSQL directly, so tests can
 * compare the two.
 */
#include "support/Cluster.h"

#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/PidFile.h"

namespace {

// Without the variable, the scripts are looked for under the current directory.
std::string Source() {
    const char* root = std::getenv("QM_SOURCE_DIR");
    return root ? root : ".";
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file that cannot be read gives an empty string, which the port readers below turn into 0.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Cluster::Cluster(int servers, const std::string& settings) {
    for (const char* tool : {"redis-server", "haproxy"}) {
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
            // Returns while dir_ is still empty, which tells the destructor that there is nothing
            // to take down.
            skipReason_ = std::string(tool) + " is not installed (scripts/install-deps installs it)";
            return;
        }
    }
    std::random_device random;
    dir_ = (std::filesystem::temp_directory_path() /
            ("qm-cluster-test-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000)))
               .string();
    // The log goes beside the folder and not into it: the shell opens it before cluster-up starts,
    // and nothing here has created dir_ yet.
    const std::string command =
        "QM_CLUSTER_DIR=" + Quote(dir_) + " QM_SERVER_BINARY=" + Quote(QM_SERVER_BINARY) +
        " CLUSTER_SETTINGS=" + Quote(settings) + " " + Quote(Source() + "/scripts/cluster-up") + " " +
        std::to_string(servers) + " >" + Quote(dir_ + ".out") + " 2>&1";
    // dir_ is set by now, so the destructor runs cluster-down even after a failed start and clears
    // up parts that did come up.
    if (Run(command) != 0) {
        error_ = "scripts/cluster-up failed:\n" + ReadFile(dir_ + ".out");
        return;
    }
    std::ifstream env(dir_ + "/cluster.env");
    for (std::string line; std::getline(env, line);) {
        // Splits at the first '=' only, so a value such as a database URL may contain more of
        // them.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "QM_CLUSTER_DB") db_ = value;
        // The port is what follows the last colon: a value ending in ":8080" gives 8080.
        if (key == "QM_CLUSTER_URL") balancerPort_ = std::atoi(value.substr(value.rfind(':') + 1).c_str());
    }
    if (db_.empty() || balancerPort_ <= 0) error_ = "cluster.env names no database or balancer";
}

Cluster::~Cluster() {
    if (dir_.empty()) return;
    (void)Run("QM_CLUSTER_DIR=" + Quote(dir_) + " " + Quote(Source() + "/scripts/cluster-down") +
              " >/dev/null 2>&1");
    std::error_code ignored;
    std::filesystem::remove(dir_ + ".out", ignored);
}

// The command's exit code, or -1 when the shell did not end normally, so comparing with 0 covers
// both.
int Cluster::Run(const std::string& command) const {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Read from the file on every call; 0 when the file is missing or holds no number.
int Cluster::ServerPort(int index) const {
    return std::atoi(ReadFile(dir_ + "/server-" + std::to_string(index) + ".port").c_str());
}

PidFile Cluster::Process(const std::string& name) const { return PidFile(dir_ + "/pids/" + name + ".pid"); }

void Cluster::KillServer(int index) { (void)Process("server-" + std::to_string(index)).Kill(); }

bool Cluster::StartServer(int index) {
    return Run(Quote(dir_ + "/server-start") + " " + std::to_string(index)) == 0;
}

void Cluster::KillRedis() { (void)Process("redis").Kill(); }

bool Cluster::StartRedis() { return Run(Quote(dir_ + "/redis-start")) == 0; }

int Cluster::ReplicaPort(int index) const {
    return std::atoi(ReadFile(dir_ + "/replica-" + std::to_string(index) + ".port").c_str());
}

int Cluster::PrimaryPort() const {
    std::ifstream env(dir_ + "/cluster.env");
    for (std::string line; std::getline(env, line);) {
        // rfind from position 0 tests for a prefix, so a line with the key further in does not
        // match.
        if (line.rfind("QM_CLUSTER_RANKS=", 0) == 0)
            return std::atoi(line.substr(line.rfind(':') + 1).c_str());
    }
    return 0;
}

void Cluster::KillReplica(int index) { (void)Process("replica-" + std::to_string(index)).Kill(); }

bool Cluster::StartReplica(int index) {
    return Run(Quote(dir_ + "/replica-start") + " " + std::to_string(index)) == 0;
}

// A stopped process keeps its connections open but answers nothing, unlike a killed one. It still
// counts as live for PidFile, so the later SIGCONT reaches it.
void Cluster::PauseReplica(int index, bool paused) {
    (void)Process("replica-" + std::to_string(index)).Signal(paused ? SIGSTOP : SIGCONT);
}

std::string Cluster::ServerLog(int index) const {
    return ReadFile(dir_ + "/logs/server-" + std::to_string(index) + ".log");
}

bool Cluster::RestartPostgres() { return Run(Quote(dir_ + "/pg-ctl") + " restart >/dev/null 2>&1") == 0; }

// An empty result can also mean that the connection or the query failed, as neither is reported.
std::vector<RankEntry> Cluster::StoredStandings(int tournamentId) const {
    std::vector<RankEntry> rows;
    PGconn* conn = PQconnectdb(db_.c_str());
    if (PQstatus(conn) == CONNECTION_OK) {
        const std::string id = std::to_string(tournamentId);
        // The id travels as text, and the ::int cast in the statement makes it a number.
        const char* values[] = {id.c_str()};
        PGresult* result =
            PQexecParams(conn,
                         "SELECT e.user_id, e.best_score, e.reached_at FROM entries e JOIN players p "
                         "ON p.user_id = e.user_id WHERE e.tournament_id = $1::int AND "
                         "e.best_score IS NOT NULL AND p.hidden = 0",
                         1, nullptr, values, nullptr, nullptr, 0);
        for (int r = 0; r < PQntuples(result); ++r) {
            rows.push_back(RankEntry{std::atoi(PQgetvalue(result, r, 0)), std::atoi(PQgetvalue(result, r, 1)),
                                     std::atoll(PQgetvalue(result, r, 2))});
        }
        PQclear(result);
    }
    PQfinish(conn);
    // Sorted here with RanksBefore and not by SQL, so the order follows the program's own ranking
    // rule.
    std::sort(rows.begin(), rows.end(), RanksBefore);
    return rows;
}
