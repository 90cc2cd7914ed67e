#pragma once

// The built game as a child process, for tests that drive the real program: its standard
// output (the `state` lines of an input script) read line by line as it runs, its
// standard error kept in a file, and a way to end it as the system would (kill -9).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/StageFile.h"

namespace apptest {

class GameProcess {
public:
    // Starts `program` with `args`; its standard error goes to `errorLog`.
    GameProcess(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& errorLog)
        : errorLog_(errorLog) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~GameProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            (void)Wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0 && out_ >= 0; }

    // The next line of standard output, or none when the output ends or `timeout` passes.
    std::optional<std::string> NextLine(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The next `state` line as JSON (other output skipped), or null.
    nlohmann::json NextState(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        while (auto line = NextLine(timeout)) {
            if (!line->starts_with("{")) continue;
            auto parsed = nlohmann::json::parse(*line, nullptr, false);
            if (!parsed.is_discarded()) return parsed;
        }
        return nullptr;
    }
    // Ends the program at once, as the system ends a killed app: no clean-up runs.
    void Kill9() {
        if (pid_ > 0 && !exited_) ::kill(pid_, SIGKILL);
    }
    // Waits for the end; the exit status, or -(signal) when a signal ended it.
    int Wait() {
        if (exited_) return status_;
        int raw = 0;
        if (::waitpid(pid_, &raw, 0) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1;
        }
        return status_;
    }
    [[nodiscard]] std::string ErrorLog() const {
        std::stringstream text;
        text << std::ifstream(errorLog_).rdbuf();
        return text.str();
    }

private:
    std::filesystem::path errorLog_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool exited_ = false;
    int status_ = -1;
};

// Input-script lines that draw every solution line of shipped level `level` as a finger
// would: press on its first cell, move cell by cell, release on its last.
inline std::string DrawLevel(std::int32_t level, std::string* error) {
    const std::string path = std::string(std::getenv("QM_SOURCE_DIR")) + "/assets/Resources/Stages/stage_" +
                             std::to_string(level) + ".json";
    const auto stage = StageFile::LoadFile(path, error);
    if (!stage) return {};
    std::ostringstream script;
    for (const Line& line : stage->lines) {
        if (line.line.size() < 2) continue;
        script << "press cell " << line.line.front() << "\nframes 2\n";
        for (std::size_t i = 1; i < line.line.size(); ++i) script << "move cell " << line.line[i] << "\nframes 2\n";
        script << "release cell " << line.line.back() << "\nwait 0.4\n";
    }
    return script.str();
}

}  // namespace apptest
