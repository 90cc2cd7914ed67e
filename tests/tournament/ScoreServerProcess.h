#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A quillmere-server process on a loopback port (the server picks a free one), with
// its output in a log file. Stopped with SIGTERM (and reaped) on destruction.
class ScoreServerProcess {
public:
    // Starts `binary` with --listen 127.0.0.1:0, --db `db` and --settings `settingsFile`
    // (when not empty), and waits up to 60 s for its "listening on" line. Failed() and
    // Log() tell why when it does not come up.
    ScoreServerProcess(const std::string& binary, const std::string& db, const std::filesystem::path& workDir,
                       const std::string& settingsFile = {});
    ~ScoreServerProcess();
    ScoreServerProcess(const ScoreServerProcess&) = delete;
    ScoreServerProcess& operator=(const ScoreServerProcess&) = delete;

    [[nodiscard]] bool Running() const { return port_ > 0; }
    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string Log() const;

    // SIGTERM, then waits up to 20 s (SIGKILL after). Returns the exit status.
    int Stop();
    // SIGKILL at once (the server vanishes mid-request), then reaps it.
    void Kill();
    // SIGSTOP: the server keeps its port but answers nothing until killed.
    void Freeze();
    // When the server has already ended (on its own, or killed by someone else), reaps it
    // and returns its exit code (128 + the signal for a signal); nothing while it runs
    // (a frozen server runs).
    [[nodiscard]] std::optional<int> Ended();

    // Runs `binary args...` to its end with output in a file; returns the exit code and the output.
    static std::pair<int, std::string> Run(const std::string& binary, const std::vector<std::string>& args,
                                           const std::filesystem::path& outputFile);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path logFile_;
};

// A fresh, empty PostgreSQL database on the server of QM_TEST_PG_URL, dropped again on
// destruction. Url() is empty (and Error() says why) when none could be made.
class ScratchPgDatabase {
public:
    explicit ScratchPgDatabase(const std::string& adminUrl);
    ~ScratchPgDatabase();
    ScratchPgDatabase(const ScratchPgDatabase&) = delete;
    ScratchPgDatabase& operator=(const ScratchPgDatabase&) = delete;

    [[nodiscard]] const std::string& Url() const { return url_; }
    [[nodiscard]] const std::string& Error() const { return error_; }

private:
    std::string adminUrl_;
    std::string name_;
    std::string url_;
    std::string error_;
};
