/*
 * Checks the lookup of resources by name without extension, on real files in a temporary folder
 * and in the in-memory store. The file tests write files under a root, then ask the store for text
 * or a path. Names that could lead outside the root, or that are not in plain form, must be
 * refused before any file is read, with one log line each.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/Log.h"
#include "platform/TempDir.h"
#include "platform/files/FileResourceStore.h"
#include "platform/headless/MemoryResourceStore.h"

namespace platform {
namespace {

// The stream does not create folders, so they are made first. Binary mode keeps the bytes as
// given, and the temporary stream closes at the end of the statement, so the file is complete when
// the store reads it.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class FileResourceStoreTest : public ::testing::Test {
protected:
    // Declaration order matters: root is built from dir and store from root, and the folder is
    // removed last.
    testing::TempDir dir;
    std::filesystem::path root = dir / "Resources";
    FileResourceStore store{root};
};

TEST_F(FileResourceStoreTest, ResolvesNamesByTheFirstKnownExtension) {
    Write(root / "Stages" / "stage_12.json", "{\"boardSize\":5}");
    Write(root / "Stages" / "stage_12.txt", "not me");
    Write(root / "Sounds" / "SFX" / "Linked.ogg", "OggS");
    Write(root / "Sounds" / "SFX" / "Link" / "Link_3.wav", std::string("RIFF\0\0", 6));
    std::filesystem::create_directories(root / "Stages" / "stage_13.json");  // a folder is no entry

    // Both stage_12.json and stage_12.txt exist, so this shows that json is tried before txt.
    EXPECT_EQ(store.LoadText("Stages/stage_12"), "{\"boardSize\":5}");
    EXPECT_EQ(store.ResolvePath("Stages/stage_12"), (root / "Stages" / "stage_12.json").string());
    EXPECT_EQ(store.ResolvePath("Sounds/SFX/Linked"), (root / "Sounds" / "SFX" / "Linked.ogg").string());
    // The explicit length 6 keeps the two NUL bytes after RIFF; they must survive loading as text.
    EXPECT_EQ(store.LoadText("Sounds/SFX/Link/Link_3"), std::string("RIFF\0\0", 6));
    EXPECT_EQ(store.LoadText("Stages/stage_13"), std::nullopt);
    EXPECT_EQ(store.LoadText("Stages/stage_99"), std::nullopt);
    EXPECT_EQ(store.ResolvePath("Stages"), std::nullopt);
}

TEST_F(FileResourceStoreTest, RefusesNamesThatCouldLeaveTheRoot) {
    // Every name below would reach a real file if it were followed.
    Write(dir / "secret.txt", "secret");
    // This file lies inside the root, so names such as Stages//secret are refused for their form,
    // not because they lead out.
    Write(root / "Stages" / "secret.txt", "inside");
    const std::string absolute = (dir / "secret").string();
    // The length 16 is 13 characters of Stages/secret, one NUL and .x; without it the name would
    // end at the NUL. That entry stands at index 5, which the log check below relies on.
    const std::vector<std::string> names = {"../secret",
                                            "Stages/../../secret",
                                            absolute,
                                            "Stages\\..\\..\\secret",
                                            "Stages/..\\secret",
                                            std::string("Stages/secret\0.x", 16),
                                            "./Stages/secret",
                                            "Stages//secret",
                                            "Stages/./secret",
                                            "",
                                            "Stages/"};
    engine::LogCapture log;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FileResourceStore::IsSafeName(name));
        EXPECT_EQ(store.LoadText(name), std::nullopt);
        EXPECT_EQ(store.ResolvePath(name), std::nullopt);
    }
    // One line per distinct name, however often it is asked for; NUL shown escaped.
    auto lines = log.lines();
    // Eleven names give eleven lines, although each was passed to both LoadText and ResolvePath.
    EXPECT_EQ(lines.size(), names.size());
    EXPECT_NE(lines.at(5).find("Stages/secret\\x00.x"), std::string::npos) << lines.at(5);
    // The plain name loads the same file, so the refusals above came from the spelling and not
    // from a missing file.
    EXPECT_EQ(store.LoadText("Stages/secret"), "inside");
    EXPECT_TRUE(FileResourceStore::IsSafeName("Stages/stage..12"));  // dots inside a part are fine
}

TEST(MemoryResourceStore, ServesTextsAndPathsByName) {
    MemoryResourceStore store;
    store.Put("Stages/stage_1", "{}");
    store.PutPath("Sounds/SFX/Hint", "/tmp/Hint.wav");
    EXPECT_EQ(store.LoadText("Stages/stage_1"), "{}");
    EXPECT_EQ(store.LoadText("Stages/stage_2"), std::nullopt);
    EXPECT_EQ(store.ResolvePath("Sounds/SFX/Hint"), "/tmp/Hint.wav");
    // Texts and paths are kept apart: a name stored with Put has a text but no path.
    EXPECT_EQ(store.ResolvePath("Stages/stage_1"), std::nullopt);
}

}  // namespace
}  // namespace platform
