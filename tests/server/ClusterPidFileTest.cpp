// The cluster's pid files (scripts/lib/pid-file.sh writes them, the kill helpers of
// support/Cluster and scripts/cluster-down act on them): a live process that a pid file
// names but that is not the one recorded there (as when the pid of a process gone is
// taken by another) is never signalled; the recorded processes are, and their records go
// with them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support/PidFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Source() {
    const char* root = std::getenv("QM_SOURCE_DIR");
    return root ? root : ".";
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The state letter of process `pid` from /proc (R, S, T, Z, ...); 0 when there is none.
char State(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// Waits (up to 5 s) until process `pid` is in a state that `wanted` accepts.
template <typename Wanted>
bool Reaches(pid_t pid, Wanted wanted) {
    for (int i = 0; i < 250; ++i) {
        if (wanted(State(pid))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return wanted(State(pid));
}

bool Runs(char state) { return state == 'S' || state == 'R'; }

// A `sleep 30` child of this test: someone else's process as far as the cluster goes.
// Never reaped before the end, so its pid stays its own.
class Bystander {
public:
    Bystander() {
        char sleep[] = "sleep";
        char seconds[] = "30";
        char* argv[] = {sleep, seconds, nullptr};
        if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~Bystander() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }
    // Running: neither stopped nor ended.
    [[nodiscard]] bool Running() const { return Runs(State(pid_)); }

private:
    pid_t pid_ = -1;
};

class ClusterPidFile : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() /
               ("qm-pid-file-test-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000));
        fs::create_directories(dir_ / "pids");
        ASSERT_GT(bystander_.Pid(), 0) << "cannot start sleep";
    }
    void TearDown() override {
        for (const auto& name : recorded_) (void)Record(name).Kill();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    [[nodiscard]] std::string PidPath(const std::string& name) const {
        return (dir_ / "pids" / (name + ".pid")).string();
    }
    [[nodiscard]] PidFile Record(const std::string& name) const { return PidFile(PidPath(name)); }

    // Starts a `sleep 30` and records it as pids/NAME.pid the way cluster-up's start
    // scripts do (in the background of a shell that then ends: nobody's child).
    pid_t StartRecorded(const std::string& name) {
        recorded_.push_back(name);
        const std::string script = "source " + Quote(Source() + "/scripts/lib/pid-file.sh") +
                                   " || exit 1\nsleep 30 </dev/null >/dev/null 2>&1 &\nrecord_pid " +
                                   Quote(PidPath(name)) + " $!";
        if (Shell("bash -c " + Quote(script)) != 0) return 0;
        return Record(name).Live();
    }

    // Writes pids/NAME.pid naming `pid`, and NAME.start holding `start` unless null.
    void WriteRecord(const std::string& name, pid_t pid, const char* start) const {
        std::ofstream(PidPath(name)) << pid << "\n";
        if (start) std::ofstream((dir_ / "pids" / (name + ".start")).string()) << start << "\n";
    }

    int ClusterDown() const {
        return Shell("QM_CLUSTER_DIR=" + Quote(dir_.string()) + " " +
                     Quote(Source() + "/scripts/cluster-down") + " >/dev/null 2>&1");
    }

    fs::path dir_;
    Bystander bystander_;
    std::vector<std::string> recorded_;
};

TEST_F(ClusterPidFile, ARecordThatNamesAnotherProcessSignalsNothing) {
    // A record whose pid was taken by another process holds the start time of the
    // process recorded, which started before the one that holds the pid now.
    const std::string earlier = std::to_string(std::stoull(PidFile::StartTime(bystander_.Pid())) - 1);

    struct Case {
        const char* what;
        const char* start;  // null: no start file
    };
    const Case cases[] = {
        {"the start time of a process gone", earlier.c_str()},
        {"no start time (the process was gone when recorded)", ""},
        {"no start file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"server-1", "replica-1", "redis", "haproxy"}) {
            WriteRecord(name, bystander_.Pid(), c.start);
        }
        const PidFile record = Record("replica-1");
        EXPECT_EQ(record.Live(), 0);
        EXPECT_FALSE(record.Signal(SIGSTOP));
        EXPECT_FALSE(record.Signal(SIGKILL));
        // The recorded process is gone, so Kill succeeds and drops the record.
        EXPECT_TRUE(Record("server-1").Kill());
        EXPECT_FALSE(fs::exists(PidPath("server-1")));
        EXPECT_TRUE(bystander_.Running());

        EXPECT_EQ(ClusterDown(), 0);
        EXPECT_FALSE(fs::exists(dir_)) << "cluster-down removes the state folder";
        EXPECT_TRUE(bystander_.Running()) << "state " << State(bystander_.Pid());
        fs::create_directories(dir_ / "pids");
    }
}

TEST_F(ClusterPidFile, TheRecordedProcessIsSignalledAndItsRecordGoesWithIt) {
    const pid_t replica = StartRecorded("replica-1");
    ASSERT_GT(replica, 0);
    const PidFile record = Record("replica-1");
    ASSERT_TRUE(record.Signal(SIGSTOP));
    EXPECT_TRUE(Reaches(replica, [](char state) { return state == 'T'; }));
    ASSERT_TRUE(record.Signal(SIGCONT));
    EXPECT_TRUE(Reaches(replica, Runs));

    EXPECT_TRUE(record.Kill());
    EXPECT_TRUE(PidFile::StartTime(replica).empty()) << "gone";
    EXPECT_FALSE(fs::exists(PidPath("replica-1")));
    EXPECT_FALSE(fs::exists(dir_ / "pids" / "replica-1.start"));
    EXPECT_EQ(record.Live(), 0);
    EXPECT_FALSE(record.Signal(SIGKILL));
}

TEST_F(ClusterPidFile, ClusterDownStopsTheRecordedProcessesAndLeavesAStaleRecordsPid) {
    std::vector<std::pair<pid_t, std::string>> started;
    for (const char* name : {"haproxy", "server-1", "replica-2", "redis"}) {
        const pid_t pid = StartRecorded(name);
        ASSERT_GT(pid, 0) << name;
        started.emplace_back(pid, PidFile::StartTime(pid));
    }
    // Server 2 was killed earlier and its pid now names the bystander.
    WriteRecord("server-2", bystander_.Pid(), "1");

    EXPECT_EQ(ClusterDown(), 0);
    for (const auto& [pid, start] : started)
        EXPECT_NE(PidFile::StartTime(pid), start) << pid << " still runs";
    EXPECT_TRUE(bystander_.Running());
    EXPECT_FALSE(fs::exists(dir_));
}

}  // namespace
