// Status 0 means durable: a child server is killed with SIGKILL right after its last
// answer, and every answered write must be in the database when it is reopened.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/Database.h"
#include "store/Repository.h"
#include "support/TestServer.h"

namespace {

using nlohmann::json;

// Runs the real server binary as a child process on the fixture's database, loads it from four
// client threads, ends it with a signal, then opens the same database from the test process and
// compares its rows with what the clients were told. A free port is picked first, the child is
// started on it and polled until healthy, and only then do the clients begin. A client records a
// score only after its answer has arrived, so the recorded list is exactly what must be found.
// Both ways of ending the child also wait for it, so it is gone before the database is reopened.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port, and getsockname reads the choice back. The
    // socket is then closed so that the child can bind the same number.
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The real program in a child process; killed with SIGKILL on Kill() or destruction.
class ChildServer {
public:
    ChildServer(const std::string& dbUrl, int port) {
        // Many requests from one address: lift the rate limit for this run.
        settingsFile_ =
            std::filesystem::temp_directory_path() / ("qm-durability-" + std::to_string(port) + ".json");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the fork, so the child reads complete settings. RanksMembers follows the
        // last member directly, so its text must be empty or bring its own leading comma.
        std::ofstream(settingsFile_)
            << R"({"rateLimitPerSecond":100000,"rateLimitBurst":100000,"accessLog":false)" << RanksMembers(dbUrl)
            << "}";
        const std::string settings = settingsFile_.string();
        // Built before the fork, so the child has nothing to allocate before it execs. Allocating
        // there could hang if another thread held the heap lock at the moment of the fork.
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        pid_ = fork();
        if (pid_ == 0) {
            execl(QM_SERVER_BINARY, QM_SERVER_BINARY, "--listen", listen.c_str(), "--db", dbUrl.c_str(),
                  "--settings", settings.c_str(), "--log-level", "warn", static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit skips the exit handlers and buffered output
            // that the child copied from the test process.
            _exit(127);
        }
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
        client_->set_connection_timeout(1);
        // Readiness: poll /healthz until the child answers (start-up, not behaviour).
        for (int i = 0; i < 300 && !ready_; ++i) {
            // The result is empty while nothing listens yet, so it is tested before its status is
            // read. The 300 tries pause 20 ms each, about six seconds in all; after that ready_
            // stays false and the test's assertion reports it.
            if (auto result = client_->Get("/healthz"); result && result->status == 200) {
                ready_ = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~ChildServer() {
        // Does nothing if the child was already reaped, so a test may call Terminate or Kill
        // itself first.
        Kill();
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::filesystem::remove(settingsFile_, ignored);
    }

    [[nodiscard]] bool Ready() const { return ready_; }
    httplib::Client& Client() { return *client_; }

    // SIGTERM, then the exit status of the child (-1 when it did not exit normally).
    int Terminate() {
        // The guard matters beyond a missing child: kill with -1 would signal every process this
        // user may signal, and with 0 the test's own process group.
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Once reaped, the number may be given to another process, so it is forgotten here and the
        // destructor cannot signal a stranger.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Kill() {
        if (pid_ <= 0) return;
        // SIGKILL cannot be caught, so no shutdown or flushing code of the child runs. The wait
        // that follows returns only when the process is gone and its descriptors and locks are
        // released.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    std::filesystem::path settingsFile_;
    // Positive only while there is a child to signal and reap; -1 before the fork, after a failed
    // fork and after the wait.
    pid_t pid_ = -1;
    bool ready_ = false;
    std::unique_ptr<httplib::Client> client_;
};

class DurabilityTest : public BackendTest {};

// Four threads play ten rounds of join, name and finish, each with its own device name. The kill
// comes after the threads are joined, so every answer was received before the signal.
TEST_P(DurabilityTest, AnsweredWritesSurviveKillMinus9) {
    struct Written {
        int userId;
        int score;
        std::string name;
    };
    std::vector<Written> written;
    int tournament = 0;
    {
        const int port = FreePort();
        ChildServer child(db_->Url(), port);
        ASSERT_TRUE(child.Ready()) << "the child server did not start";
        // Several clients at once, so answers come out of shared group commits.
        std::vector<std::thread> clients;
        std::mutex mutex;
        for (int c = 0; c < 4; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", port);
                for (int i = 0; i < 10; ++i) {
                    const std::string device = "durable-" + std::to_string(c) + "-" + std::to_string(i);
                    const auto join = wire::Post(client, "join_tournament", wire::JoinFields(device));
                    // A failed round is only skipped here; the count of 40 after the kill turns it
                    // into a failure.
                    if (join.Status() != 0) continue;
                    const int userId = join.body["user_data"]["userId"].get<int>();
                    const int t = join.body["tournament_data"]["tournamentId"].get<int>();
                    // Each round has its own score, from 600 up to 639 (c = 3, i = 9), so rows
                    // swapped between players would show as well as lost ones.
                    const int score = 600 + c * 10 + i;
                    const std::string name = "Dur" + std::to_string(c) + "x" + std::to_string(i);
                    const auto named =
                        wire::Post(client, "set_nick_name", {{"userId", userId}, {"name", name}});
                    const auto finish =
                        wire::Post(client, "finish_tournament",
                                   {{"tournamentId", t}, {"userId", userId}, {"score", score}});
                    if (named.Status() == 0 && finish.Status() == 0) {
                        std::lock_guard lock(mutex);
                        written.push_back({userId, score, name});
                        // One id is kept for all rounds, so the check relies on all 40 players
                        // having joined the same tournament.
                        tournament = t;
                    }
                }
            });
        }
        for (auto& client : clients) client.join();
        child.Kill();  // no shutdown of any kind
    }
    ASSERT_EQ(written.size(), 40u);

    auto database = Database::Open(db_->Url());
    auto session = database->Connect();
    const auto rows = Repository::LoadStandings(*session, tournament, 0, 1000);
    std::map<int, StandingRecord> byUser;
    for (const auto& row : rows) byUser[row.entry.userId] = row;
    for (const auto& w : written) {
        // Checked first because operator[] would insert an empty record for a missing player and
        // hide the loss behind a wrong score.
        ASSERT_TRUE(byUser.contains(w.userId)) << "player " << w.userId << " lost";
        EXPECT_EQ(byUser[w.userId].entry.bestScore, w.score) << "score of " << w.userId << " lost";
        EXPECT_EQ(byUser[w.userId].name, w.name) << "name of " << w.userId << " lost";
    }
}

TEST_P(DurabilityTest, SigtermLetsInFlightRequestsFinishAndExitsCleanly) {
    const int port = FreePort();
    ChildServer child(db_->Url(), port);
    ASSERT_TRUE(child.Ready()) << "the child server did not start";
    std::atomic<int> answered{0};
    std::atomic<bool> sawFailureStatus{false};
    std::mutex mutex;
    std::vector<std::pair<int, int>> written;  // userId, score
    int tournament = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            for (int i = 0;; ++i) {
                const auto join =
                    wire::Post(client, "join_tournament",
                               wire::JoinFields("term-" + std::to_string(c) + "-" + std::to_string(i)));
                // No HTTP answer at all is the only accepted end of this loop. An answer with a
                // failure status means the server refused a request it had taken, and is flagged.
                if (join.http == 0) return;  // the server has closed
                if (join.Status() != 0) {
                    sawFailureStatus = true;
                    return;
                }
                const int userId = join.body["user_data"]["userId"].get<int>();
                const int t = join.body["tournament_data"]["tournamentId"].get<int>();
                const auto finish = wire::Post(client, "finish_tournament",
                                               {{"tournamentId", t}, {"userId", userId}, {"score", 700}});
                if (finish.http == 0) return;
                if (finish.Status() != 0) {
                    sawFailureStatus = true;
                    return;
                }
                std::lock_guard lock(mutex);
                written.emplace_back(userId, 700);
                tournament = t;
                ++answered;
            }
        });
    }
    while (answered < 40) std::this_thread::yield();
    // Sent while the clients are still looping, so requests are in flight. The clients stop only
    // when the server no longer answers, so joining them before this call would never end.
    EXPECT_EQ(child.Terminate(), 0);
    for (auto& client : clients) client.join();
    EXPECT_FALSE(sawFailureStatus) << "a request was refused during shutdown instead of finishing";

    auto database = Database::Open(db_->Url());
    auto session = database->Connect();
    std::map<int, int> best;
    for (const auto& row : Repository::LoadStandings(*session, tournament, 0, 100000)) {
        best[row.entry.userId] = row.entry.bestScore;
    }
    // A player missing from the map reads as 0, which differs from 700, so a lost row fails here
    // too.
    for (const auto& [userId, score] : written)
        EXPECT_EQ(best[userId], score) << "score of " << userId << " lost";
}

// Runs both tests once for each backend in QM_BACKENDS.
INSTANTIATE_TEST_SUITE_P(Backends, DurabilityTest, QM_BACKENDS);

}  // namespace
