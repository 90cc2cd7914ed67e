// What the SQLite preference store keeps from a damaged or read-only file, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/TempDir.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 1000;  // spread over several pages of the table
constexpr std::size_t kPage = 4096;

std::string KeyName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "preference_key_%04d", i);
    return name;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// The files in `dir` whose name starts with `prefix`.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class StoreFileTest : public ::testing::Test {
protected:
    // A store holding kKeys integer keys and one text, closed cleanly (no journal left).
    void SetUp() override {
        SqlitePreferenceStore store(path);
        for (int i = 0; i < kKeys; ++i) {
            store.SetInt(KeyName(i), i * 7);
        }
        store.SetString("FirstOpen", "638392000000000000");
        store.Flush();
    }

    // Counts the keys `store` holds with their original value; fails on a wrong value.
    int CountOriginalValues(const SqlitePreferenceStore& store) {
        int kept = 0;
        for (int i = 0; i < kKeys; ++i) {
            if (store.HasKey(KeyName(i))) {
                EXPECT_EQ(store.GetInt(KeyName(i), -1), i * 7) << KeyName(i);
                ++kept;
            }
        }
        return kept;
    }

    testing::TempDir dir;
    fs::path path = dir / "prefs.db";
};

struct Damage {
    const char* name;
    void (*apply)(const fs::path& path);
    int minimumKept;  // of kKeys
    bool keepsFirstAndLastKey;
};

class SqlitePreferenceStoreDamagedFile : public StoreFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(SqlitePreferenceStoreDamagedFile, IsMovedAsideAndAFreshStoreKeepsWhatCouldBeRead) {
    ASSERT_GE(fs::file_size(path), 6 * kPage) << "the fixture should span several pages";
    GetParam().apply(path);
    const std::string damagedBytes = ReadBytes(path);
    int kept = 0;
    {
        engine::LogCapture log;
        SqlitePreferenceStore store(path);
        const auto aside = FilesStartingWith(dir.Path(), "prefs.db.damaged-");
        ASSERT_EQ(aside.size(), 1U);
        EXPECT_EQ(ReadBytes(aside[0]), damagedBytes);  // kept as it was
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_NE(log.lines()[0].find(aside[0].filename().string()), std::string::npos) << log.lines()[0];
        EXPECT_TRUE(store.IsPersistent());
        EXPECT_TRUE(store.CanSaveProgress());
        EXPECT_FALSE(store.TakeCannotSaveNotice());

        kept = CountOriginalValues(store);
        EXPECT_GE(kept, GetParam().minimumKept);
        if (GetParam().keepsFirstAndLastKey) {
            EXPECT_TRUE(store.HasKey(KeyName(0)));
            EXPECT_TRUE(store.HasKey(KeyName(kKeys - 1)));
        }
        store.SetInt("hint", 7);
    }
    // The next run opens the fresh store without complaint, with the values carried over
    // and the change of the run before.
    engine::LogCapture log;
    SqlitePreferenceStore next(path);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    EXPECT_TRUE(next.IsPersistent());
    EXPECT_EQ(next.GetInt("hint", 3), 7);
    EXPECT_EQ(CountOriginalValues(next), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlitePreferenceStoreDamagedFile,
    ::testing::Values(
        Damage{"RandomBytes",
               [](const fs::path& path) { WriteBytes(path, RandomBytes(fs::file_size(path), 1)); }, 0, false},
        Damage{"Truncated",
               [](const fs::path& path) {
                   fs::resize_file(path, (fs::file_size(path) / kPage / 2) * kPage + 1000);
               },
               300, false},
        // One leaf page in the middle of the table overwritten: every row on the other
        // pages is still read.
        Damage{"OneBadPage",
               [](const fs::path& path) {
                   std::string bytes = ReadBytes(path);
                   const std::size_t page = bytes.size() / kPage / 2;
                   bytes.replace(page * kPage, kPage, RandomBytes(kPage, 2));
                   WriteBytes(path, bytes);
               },
               kKeys - 150, true}),
    [](const ::testing::TestParamInfo<Damage>& param) { return std::string(param.param.name); });

// Runs `check` in a child process that cannot write what the test made read-only: as
// root, the child drops to the unprivileged "nobody" user (root writes any file).
// Answers the child's exit status; `check` answers an empty text when all is well.
int RunWithoutWriteAccess(const fs::path& dir, const std::function<std::string()>& check) {
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            if (chown(dir.c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(3);
            }
        }
        const std::string failures = check();
        if (!failures.empty()) {
            std::fprintf(stderr, "%s\n", failures.c_str());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ReadOnlyCase {
    const char* name;
    bool folderReadOnly;  // else the file itself
};

class SqlitePreferenceStoreReadOnly : public StoreFileTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(SqlitePreferenceStoreReadOnly, IsReadAndSaysOnceThatProgressCannotBeSaved) {
    const std::string before = ReadBytes(path);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    const fs::path target = GetParam().folderReadOnly ? dir.Path() : path;
    const int status = RunWithoutWriteAccess(dir.Path(), [&]() -> std::string {
        chmod(target.c_str(), GetParam().folderReadOnly ? 0555 : 0444);
        std::string failures;
        engine::LogCapture log;
        SqlitePreferenceStore store(path);
        if (log.lines().size() != 1U || log.lines()[0].find("progress cannot be saved") == std::string::npos) {
            failures += "expected one line saying progress cannot be saved; got " +
                        std::to_string(log.lines().size()) + " lines\n";
        }
        if (!store.IsReadOnly() || store.CanSaveProgress()) failures += "not reported as read-only\n";
        if (!store.TakeCannotSaveNotice() || store.TakeCannotSaveNotice()) failures += "not told exactly once\n";
        for (int i = 0; i < kKeys; ++i) {
            if (store.GetInt(KeyName(i), -1) != i * 7) {
                failures += KeyName(i) + " not read\n";
                break;
            }
        }
        if (store.GetString("FirstOpen", "") != "638392000000000000") failures += "FirstOpen not read\n";
        store.SetInt("hint", 9);  // kept for the run, in memory
        store.Flush();
        if (store.GetInt("hint", 3) != 9) failures += "a write is not kept for the run\n";
        if (log.lines().size() != 1U) failures += "a flush logged again\n";
        return failures;
    });
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(FilesStartingWith(dir.Path(), "prefs.db.damaged-").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlitePreferenceStoreReadOnly,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"Folder", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace platform
