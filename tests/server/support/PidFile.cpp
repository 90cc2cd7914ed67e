/*
 * Identifies a process by its pid together with its start time, both read from files, and signals
 * it only while the two still match /proc. Live() does the matching, and Signal and Kill go
 * through it, so a reused pid counts as gone.
 */
#include "support/PidFile.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The first line of a file, empty when it cannot be read.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Expects a path ending in ".pid": "server-1.pid" becomes "server-1.start".
std::string StartPath(const std::string& pidPath) {
    return pidPath.substr(0, pidPath.size() - std::string(".pid").size()) + ".start";
}

}  // namespace

PidFile::PidFile(std::string path) : path_(std::move(path)) {}

std::string PidFile::StartTime(pid_t pid) {
    if (pid <= 0) return {};
    const std::string stat = FirstLine("/proc/" + std::to_string(pid) + "/stat");
    // The command name (field 2) may hold spaces and ')': count from after its last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    std::string field;
    fields >> state;  // field 3
    for (int i = 4; i <= 22 && fields >> field; ++i) {
        // Field 22 is the start time. A zombie ("Z") has already ended, so it gives the empty
        // string.
        if (i == 22) return state == "Z" ? std::string() : field;
    }
    return {};
}

pid_t PidFile::Live() const {
    const std::string text = FirstLine(path_);
    const std::string start = FirstLine(StartPath(path_));
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    // Trailing text after the number or a missing start time makes the record unusable.
    if (text.empty() || *end != '\0' || pid <= 0 || start.empty()) return 0;
    return StartTime(static_cast<pid_t>(pid)) == start ? static_cast<pid_t>(pid) : 0;
}

bool PidFile::Signal(int signal) const {
    const pid_t pid = Live();
    return pid > 0 && kill(pid, signal) == 0;
}

bool PidFile::Kill() const {
    Signal(SIGKILL);
    // 250 rounds of 20 ms make the 5 seconds; the record is removed only once the process is gone.
    for (int i = 0; i < 250 && Live() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Live() > 0) return false;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(StartPath(path_), ignored);
    return true;
}
