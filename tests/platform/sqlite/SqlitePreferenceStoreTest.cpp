/*
 * Checks when the SQLite preference store commits its writes and what it does when it cannot.
 * Writes are visible at once through the store that made them, but reach the file only on Flush,
 * OnPause or destruction. The tests look at the file through a second store on the same path,
 * after a reopen or alongside the first. Failures are provoked with a killed child process, a
 * competing write lock and paths where no database can be opened.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "engine/Log.h"
#include "platform/TempDir.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace platform {
namespace {

class SqlitePreferenceStoreTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    // The data folder does not exist yet, so the store has to create it before it can open the
    // file.
    std::filesystem::path path = dir / "data" / "prefs.db";
};

TEST_F(SqlitePreferenceStoreTest, FlushedValuesSurviveReopenWithTheirKind) {
    {
        SqlitePreferenceStore store(path);
        ASSERT_TRUE(store.IsPersistent());
        store.SetInt("hint", 2);
        store.SetString("FirstOpen", "638392000000000000");
        // The quotes and the SQL in this key and value must come back as plain text, which would
        // fail if they were pasted into a statement.
        store.SetString("quote'key", "x'); DELETE FROM preferences; --");
        store.Flush();
        EXPECT_FALSE(store.HasUnflushedWrites());
        store.SetInt("hint", 1);  // a later write replaces the row
        store.Flush();
    }
    SqlitePreferenceStore reopened(path);
    EXPECT_EQ(reopened.GetInt("hint", 3), 1);
    EXPECT_EQ(reopened.GetString("FirstOpen", ""), "638392000000000000");
    // Asking for an integer under a key that holds text gives the caller's default, here -1, even
    // though the text consists of digits.
    EXPECT_EQ(reopened.GetInt("FirstOpen", -1), -1);  // a numeric text stays a text
    EXPECT_EQ(reopened.GetString("quote'key", ""), "x'); DELETE FROM preferences; --");
    EXPECT_FALSE(reopened.HasKey("absent"));
}

TEST_F(SqlitePreferenceStoreTest, WritesAreCommittedOnlyByFlushPauseOrDestruction) {
    // Held by pointer so that the test can choose the moment of destruction with reset().
    auto store = std::make_unique<SqlitePreferenceStore>(path);
    store->SetInt("last_stage", 12);
    // A second connection reads what is committed in the file.
    EXPECT_FALSE(SqlitePreferenceStore(path).HasKey("last_stage"));
    store->OnPause();
    EXPECT_EQ(SqlitePreferenceStore(path).GetInt("last_stage", 0), 12);

    store->SetInt("last_stage", 13);
    store->SetInt("launch_count", 4);
    // OnPause committed only what was written before it: the file still says 12 while the store
    // holds 13.
    EXPECT_EQ(SqlitePreferenceStore(path).GetInt("last_stage", 0), 12);
    store.reset();  // quitting commits what was not flushed
    SqlitePreferenceStore reopened(path);
    EXPECT_EQ(reopened.GetInt("last_stage", 0), 13);
    EXPECT_EQ(reopened.GetInt("launch_count", 0), 4);
}

TEST_F(SqlitePreferenceStoreTest, KillAfterFlushKeepsTheFlushedValue) {
    {
        // Closed before the fork, since an SQLite connection must not be carried into a child
        // process. The old value 3 lets the end of the test tell a lost flush from a kept one.
        SqlitePreferenceStore seed(path);
        seed.SetInt("hint", 3);
        seed.Flush();
    }
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // No destructor runs in the child: the kill comes right after Flush returns.
        auto* store = new SqlitePreferenceStore(path);
        store->SetInt("hint", 9);
        store->Flush();
        store->SetInt("BgmVolumn", 40);  // never flushed
        // SIGKILL cannot be caught, so no cleanup code gets to commit the pending write.
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Confirms that the child really died by the signal; an ordinary exit would prove nothing
    // about a crash.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    SqlitePreferenceStore reopened(path);
    // 9 rather than the seeded 3 shows that the value was in the file by the time Flush returned.
    EXPECT_EQ(reopened.GetInt("hint", 0), 9);
    EXPECT_FALSE(reopened.HasKey("BgmVolumn"));
}

TEST_F(SqlitePreferenceStoreTest, AFailedFlushKeepsTheWritesForTheNextOne) {
    SqlitePreferenceStore store(path, 0);
    store.SetInt("hint", 4);
    store.Flush();
    // Another connection holds the write lock, so the next commit cannot happen.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock straight away; a plain BEGIN would wait for the first write
    // and block nobody.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.SetInt("hint", 5);
    store.Flush();
    // The failed commit leaves the write pending, and the store still answers with the new value
    // 5.
    EXPECT_TRUE(store.HasUnflushedWrites());
    EXPECT_EQ(store.GetInt("hint", 0), 5);
    // Releases the lock without changing anything, so the next Flush can succeed.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    store.Flush();
    EXPECT_FALSE(store.HasUnflushedWrites());
    EXPECT_EQ(SqlitePreferenceStore(path).GetInt("hint", 0), 5);
}

// Paths that cannot hold a store at all; a damaged or read-only file is kept as far as
// it can be (SqlitePreferenceStoreRecoveryTest.cpp).
struct UnusablePath {
    const char* name;
    // Sets up the obstacle inside the given folder and returns the path to open. It is a plain
    // function pointer, so the lambdas below cannot capture anything.
    std::filesystem::path (*prepare)(const std::filesystem::path& dir);
};

class SqlitePreferenceStoreUnusablePath : public ::testing::TestWithParam<UnusablePath> {};

TEST_P(SqlitePreferenceStoreUnusablePath, FallsBackToMemoryAndSaysOnceThatProgressIsNotSaved) {
    testing::TempDir dir;
    std::filesystem::path path = GetParam().prepare(dir.Path());
    // Starts capturing before the store is built, because the one expected line is logged during
    // construction.
    engine::LogCapture log;
    SqlitePreferenceStore store(path);
    EXPECT_EQ(log.lines().size(), 1U);
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_FALSE(store.CanSaveProgress());
    // Taking the notice uses it up, so the player is told once and the second call answers false.
    EXPECT_TRUE(store.TakeCannotSaveNotice());
    EXPECT_FALSE(store.TakeCannotSaveNotice());
    store.SetInt("hint", 5);
    store.Flush();
    EXPECT_EQ(store.GetInt("hint", 3), 5);
    EXPECT_TRUE(store.HasKey("hint"));
    // Flushing without a file behind the store adds no further log line.
    EXPECT_EQ(log.lines().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlitePreferenceStoreUnusablePath,
    ::testing::Values(UnusablePath{"ParentIsAFile",
                                   [](const std::filesystem::path& dir) {
                                       // A file stands where the parent folder should be, so that
                                       // folder cannot be created.
                                       std::ofstream(dir / "file") << "plain file";
                                       return dir / "file" / "prefs.db";
                                   }},
                      UnusablePath{"PathIsAFolder",
                                   [](const std::filesystem::path& dir) {
                                       // The database path itself is a folder, which SQLite cannot
                                       // open as a file.
                                       std::filesystem::create_directories(dir / "prefs.db");
                                       return dir / "prefs.db";
                                   }}),
    [](const ::testing::TestParamInfo<UnusablePath>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace platform
