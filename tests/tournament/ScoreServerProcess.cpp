/*
 * Starts a server binary, follows it through its log file and pid, and makes throwaway PostgreSQL
 * databases. The constructor spawns the child with its output in the log, then polls that log for
 * the line that names the port. Stop, Kill and Ended reap the child and clear pid and port
 * together, so later calls have nothing to signal. Run uses the same spawn and wait helpers for a
 * command that ends by itself. Databases are created and dropped over short admin connections that
 * carry one statement each.
 */
#include "ScoreServerProcess.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Returns the child's pid, or -1 when it could not be started. A started child must be reaped by
// the caller, through WaitFor.
pid_t Spawn(const std::string& binary, const std::vector<std::string>& args,
            const std::filesystem::path& output) {
    std::vector<std::string> argvText;
    argvText.push_back(binary);
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers aim into argvText, so they are taken only once it is complete; a later
    // push_back there could move the strings.
    std::vector<char*> argv;
    for (auto& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Must follow the open: stderr then shares the file and its offset with stdout. Done first, it
    // would copy the parent's stdout instead.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` up to `limit`; the exit status, or nullopt when it is still running.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A signal death maps above the usual exit codes: SIGKILL is 9, so it gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // A waitpid error, such as a child already reaped, answers -1 rather than nullopt, so
        // callers don't take it for a running process. A limit of 0 polls exactly once.
        if (done < 0 || Clock::now() >= deadline) {
            return done < 0 ? std::optional<int>(-1) : std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

ScoreServerProcess::ScoreServerProcess(const std::string& binary, const std::string& db,
                                       const std::filesystem::path& workDir, const std::string& settingsFile)
    : logFile_(workDir / "server.log") {
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--db", db};
    if (!settingsFile.empty()) {
        args.push_back("--settings");
        args.push_back(settingsFile);
    }
    pid_ = Spawn(binary, args, logFile_);
    if (pid_ < 0) {
        return;
    }
    const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // If the time runs out, port_ stays 0 but pid_ is kept, so Running() is false and the
    // destructor still ends the child.
    while (Clock::now() < deadline) {
        std::smatch match;
        const std::string log = ReadAll(logFile_);
        if (std::regex_search(log, match, listening)) {
            port_ = std::stoi(match[1]);
            return;
        }
        // Any exit, even with status 0, ends the wait early. The child is reaped by then, so pid_
        // must not be signalled again.
        if (WaitFor(pid_, std::chrono::milliseconds(0))) {
            pid_ = -1;  // exited before it served
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ScoreServerProcess::~ScoreServerProcess() { Stop(); }

std::string ScoreServerProcess::Log() const { return ReadAll(logFile_); }

int ScoreServerProcess::Stop() {
    if (pid_ < 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    // A frozen process keeps SIGTERM pending, so it uses up the full 20 s and ends by SIGKILL,
    // with status 137.
    auto status = WaitFor(pid_, std::chrono::seconds(20));
    if (!status) {
        kill(pid_, SIGKILL);
        status = WaitFor(pid_, std::chrono::seconds(5));
    }
    pid_ = -1;
    port_ = 0;
    return status.value_or(-1);
}

void ScoreServerProcess::Freeze() {
    // WaitFor does not ask for stopped children, so Ended() still sees this process as running.
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

std::optional<int> ScoreServerProcess::Ended() {
    if (pid_ < 0) {
        return std::nullopt;
    }
    auto status = WaitFor(pid_, std::chrono::milliseconds(0));
    if (status) {
        pid_ = -1;
        port_ = 0;
    }
    return status;
}

void ScoreServerProcess::Kill() {
    if (pid_ < 0) {
        return;
    }
    kill(pid_, SIGKILL);
    (void)WaitFor(pid_, std::chrono::seconds(5));
    pid_ = -1;
    port_ = 0;
}

std::pair<int, std::string> ScoreServerProcess::Run(const std::string& binary,
                                                    const std::vector<std::string>& args,
                                                    const std::filesystem::path& outputFile) {
    const pid_t pid = Spawn(binary, args, outputFile);
    if (pid < 0) {
        return {-1, "cannot start " + binary};
    }
    auto status = WaitFor(pid, std::chrono::seconds(60));
    if (!status) {
        kill(pid, SIGKILL);
        status = WaitFor(pid, std::chrono::seconds(5));
    }
    return {status.value_or(-1), ReadAll(outputFile)};
}

namespace {

std::string WithDatabase(const std::string& url, const std::string& name) {
    // postgresql://user@host:port/db?options -> the same with another db.
    const auto scheme = url.find("://");
    const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const auto query = url.find('?');
    std::string out = slash == std::string::npos ? url.substr(0, query) : url.substr(0, slash);
    out += "/" + name;
    if (query != std::string::npos) {
        out += url.substr(query);
    }
    return out;
}

bool Execute(const std::string& url, const std::string& sql, std::string& error) {
    PGconn* conn = PQconnectdb(url.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(conn, sql.c_str());
        // Only statements that return no rows count as success; a SELECT would end in another
        // status.
        ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) {
            error = PQresultErrorMessage(result);
        }
        PQclear(result);
    } else {
        error = PQerrorMessage(conn);
    }
    PQfinish(conn);
    return ok;
}

}  // namespace

ScratchPgDatabase::ScratchPgDatabase(const std::string& adminUrl) : adminUrl_(adminUrl) {
    static std::atomic<int> counter{0};
    // The pid separates processes, the counter separates objects within one, and the clock part
    // helps when a pid is used again.
    name_ = "qm_wire_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
            std::to_string(Clock::now().time_since_epoch().count() % 1000000);
    // The name is made here from digits and letters only, so quoting it is enough.
    if (Execute(adminUrl_, "CREATE DATABASE \"" + name_ + "\"", error_)) {
        // Set only on success: an empty url_ marks the failure and keeps the destructor from
        // dropping anything.
        url_ = WithDatabase(adminUrl_, name_);
    }
}

ScratchPgDatabase::~ScratchPgDatabase() {
    if (!url_.empty()) {
        std::string ignored;
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail.
        Execute(adminUrl_, "DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)", ignored);
    }
}
