#pragma once

#include <sys/types.h>

#include <string>

// A process that scripts/cluster-up recorded: pid file NAME.pid and its start time in
// NAME.start (field 22 of /proc/PID/stat; scripts/lib/pid-file.sh writes both). These
// processes are not the caller's children and pids are reused, so a record is acted on
// only while its pid still names the process that was recorded.
class PidFile {
public:
    explicit PidFile(std::string path);  // ".../pids/server-1.pid"

    // The recorded pid while that process is alive (not a zombie) and still the one
    // recorded; 0 otherwise (no record, the process gone, its pid taken by another).
    [[nodiscard]] pid_t Live() const;

    // Sends `signal` to the recorded process; false, sending nothing, when Live() is 0.
    bool Signal(int signal) const;

    // SIGKILL to the recorded process, then waits (up to 5 s) until it is gone and
    // removes the record. False when it is still there.
    bool Kill() const;

    // The start time of live (not zombie) process `pid` as /proc prints it; empty when
    // there is none.
    [[nodiscard]] static std::string StartTime(pid_t pid);

private:
    std::string path_;
};
