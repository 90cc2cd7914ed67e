#pragma once

#include <string>
#include <vector>

#include "rank/RankEntry.h"
#include "support/PidFile.h"

// A throw-away cluster from scripts/cluster-up (PostgreSQL, Redis with a read replica
// per server, N servers, HAProxy on loopback) in a state folder of its own; scripts/cluster-down on
// destruction. The fault tests kill and restart its parts through the helpers cluster-up leaves there; a part
// is signalled only while its pid file still names the process cluster-up started.
class Cluster {
public:
    // `settings`: more settings members for every server (JSON members, no braces).
    Cluster(int servers, const std::string& settings);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // Why the tools are missing (the test should skip), or why cluster-up failed.
    [[nodiscard]] const std::string& SkipReason() const { return skipReason_; }
    [[nodiscard]] const std::string& Error() const { return error_; }
    [[nodiscard]] bool Up() const { return error_.empty() && skipReason_.empty(); }

    [[nodiscard]] int BalancerPort() const { return balancerPort_; }
    [[nodiscard]] int ServerPort(int index) const;  // index from 1
    [[nodiscard]] const std::string& DbUrl() const { return db_; }

    // The Kill helpers send SIGKILL and return once the process is gone (its pid file
    // removed), so a restarted one can take its port.
    void KillServer(int index);
    [[nodiscard]] bool StartServer(int index);
    void KillRedis();                 // SIGKILL
    [[nodiscard]] bool StartRedis();  // empty
    [[nodiscard]] bool RestartPostgres();

    // Server N's read replica (index from 1): its port, SIGKILL, start (empty, it copies
    // the primary again), SIGSTOP and SIGCONT.
    [[nodiscard]] int ReplicaPort(int index) const;
    [[nodiscard]] int PrimaryPort() const;
    void KillReplica(int index);
    [[nodiscard]] bool StartReplica(int index);
    void PauseReplica(int index, bool paused);

    // What server N has logged so far.
    [[nodiscard]] std::string ServerLog(int index) const;

    // The tournament's visible scored entries as PostgreSQL holds them, in rank order.
    [[nodiscard]] std::vector<RankEntry> StoredStandings(int tournamentId) const;

private:
    [[nodiscard]] PidFile Process(const std::string& name) const;  // pids/NAME.pid
    [[nodiscard]] int Run(const std::string& command) const;

    std::string dir_;
    std::string skipReason_;
    std::string error_;
    std::string db_;
    int balancerPort_ = 0;
};
