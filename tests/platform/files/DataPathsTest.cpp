/*
 * Checks where the program looks for its data: the user folder and preferences file, chosen from
 * environment variables, and the assets folder. A scoped helper changes the variables and restores
 * them, so one case cannot affect the next or other tests in the process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/TempDir.h"
#include "platform/files/DataPaths.h"

namespace platform {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable. The old value is copied first, because the pointer from
    // getenv may not survive the change.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means the variable was not set, which differs from set but empty, so
        // it is removed again.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataPaths, UserDataDirFollowsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An unset, empty or relative XDG_DATA_HOME all lead to the folder under HOME.
    const Case cases[] = {
        {"/data/xdg", "/home/p", "/data/xdg/quillmere"},
        {"relative/xdg", "/home/p", "/home/p/.local/share/quillmere"},  // relative values are ignored
        {"", "/home/p", "/home/p/.local/share/quillmere"},
        {nullptr, "/home/p", "/home/p/.local/share/quillmere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DefaultUserDataDir(), std::filesystem::path(c.expected));
    }
    ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(DefaultPreferencesPath(), std::filesystem::path("/data/xdg/quillmere/prefs.db"));
}

TEST(DataPaths, AssetsRootPrefersTheEnvironmentThenTheCheckout) {
    testing::TempDir dir;
    {
        ScopedEnv assets("QM_ASSETS_DIR", dir.Path().c_str());
        EXPECT_EQ(FindAssetsRoot(), dir.Path());
    }
    // The test runs from a build tree of the checkout, which holds assets/Resources.
    ScopedEnv assets("QM_ASSETS_DIR", (dir / "missing").c_str());
    // The variable names a folder that does not exist, so the search has to go on to the checkout
    // and not return that path.
    auto root = FindAssetsRoot();
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(*root / "Sounds"));
}

}  // namespace
}  // namespace platform
