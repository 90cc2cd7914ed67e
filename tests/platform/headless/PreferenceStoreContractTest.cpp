// The behaviour every preference store shares, run on the in-memory store and on the
// SQLite store (a fresh file per test).
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "platform/TempDir.h"
#include "platform/headless/MemoryPreferenceStore.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace platform {
namespace {

// Each maker makes a fresh store and "restarts" one after a flush: what the next run sees.
struct MemoryStoreMaker {
    std::unique_ptr<PreferenceStore> Make() { return std::make_unique<MemoryPreferenceStore>(); }
    // Flushes, then builds the next run's store from the committed copy alone, so a value that
    // Flush did not commit would be missing after the restart. The reference cast throws
    // std::bad_cast if the store is of another type.
    std::unique_ptr<PreferenceStore> Reopen(std::unique_ptr<PreferenceStore> store) {
        store->Flush();
        return std::make_unique<MemoryPreferenceStore>(
            dynamic_cast<MemoryPreferenceStore&>(*store).CommittedCopy());
    }
};

struct SqliteStoreMaker {
    // The folder lives as long as the maker, so a second Make() opens the same prefs.db and finds
    // what the first store wrote.
    testing::TempDir dir;
    std::unique_ptr<PreferenceStore> Make() {
        auto store = std::make_unique<SqlitePreferenceStore>(dir / "prefs.db");
        EXPECT_TRUE(store->IsPersistent());
        return store;
    }
    std::unique_ptr<PreferenceStore> Reopen(std::unique_ptr<PreferenceStore> store) {
        store->Flush();
        // The old store is destroyed before Make() opens the file again, so the values have to
        // come from disk and two stores do not hold the file at once.
        store.reset();
        return Make();
    }
};

template <typename Maker>
class PreferenceStoreContract : public ::testing::Test {
protected:
    // Must stay above store: members are initialised in declaration order and the initialiser of
    // store calls maker.Make(). Destruction runs in reverse, so the store goes before the folder
    // its file is in.
    Maker maker;
    std::unique_ptr<PreferenceStore> store = maker.Make();
};

using Makers = ::testing::Types<MemoryStoreMaker, SqliteStoreMaker>;
// Runs each TYPED_TEST once per maker. The fixture is a dependent base class there, which is why
// the tests reach its members through this->.
TYPED_TEST_SUITE(PreferenceStoreContract, Makers);

TYPED_TEST(PreferenceStoreContract, AbsentKeysAnswerTheDefault) {
    EXPECT_FALSE(this->store->HasKey("hint"));
    EXPECT_EQ(this->store->GetInt("hint", 3), 3);
    EXPECT_EQ(this->store->GetString("FirstOpen", ""), "");
    EXPECT_EQ(this->store->GetString("FirstOpen", "none"), "none");
}

TYPED_TEST(PreferenceStoreContract, IntegersAndTextsRoundTripAcrossARestart) {
    this->store->SetInt("min", INT32_MIN);
    this->store->SetInt("max", INT32_MAX);
    this->store->SetInt("zero", 0);
    this->store->SetString("empty", "");
    // Holds both kinds of quote and a piece of SQL, so it comes back unchanged only if the store
    // treats the text as data and not as part of a statement.
    this->store->SetString("quote", "it's \"x\"; DROP TABLE preferences; --");
    this->store->SetString("unicode", "Quillmère ★");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "same run" : "after restart");
        if (run == 1) {
            // Reopen takes ownership and gives back another store, so s is bound only after this
            // step; a reference taken earlier would dangle.
            this->store = this->maker.Reopen(std::move(this->store));
        }
        auto& s = *this->store;
        // The defaults differ from the stored values, so a lost key cannot pass: a missing "min"
        // would answer 1.
        EXPECT_EQ(s.GetInt("min", 1), INT32_MIN);
        EXPECT_EQ(s.GetInt("max", 1), INT32_MAX);
        EXPECT_EQ(s.GetInt("zero", 1), 0);
        EXPECT_TRUE(s.HasKey("zero"));
        EXPECT_TRUE(s.HasKey("empty"));
        // An empty text counts as a stored value, so the default "d" is not used.
        EXPECT_EQ(s.GetString("empty", "d"), "");
        EXPECT_EQ(s.GetString("quote", ""), "it's \"x\"; DROP TABLE preferences; --");
        EXPECT_EQ(s.GetString("unicode", ""), "Quillmère ★");
        EXPECT_FALSE(s.HasKey("absent"));
    }
}

TYPED_TEST(PreferenceStoreContract, ReadOfTheOtherKindAnswersTheDefaultAndWritesReplaceTheKind) {
    auto& s = *this->store;
    s.SetString("n", "42");
    // The text "42" is not converted to a number, so the integer read falls back to 7.
    EXPECT_EQ(s.GetInt("n", 7), 7);
    s.SetInt("n", 5);
    EXPECT_EQ(s.GetInt("n", 7), 5);
    // SetInt replaced the text, so the string read answers neither the old "42" nor "5" but its
    // default.
    EXPECT_EQ(s.GetString("n", "d"), "d");
    s.SetInt("n", 6);
    EXPECT_EQ(s.GetInt("n", 7), 6);
}

TEST(MemoryPreferenceStore, CountsFlushesAndKeepsOnlyFlushedValuesInTheCommittedCopy) {
    MemoryPreferenceStore store;
    store.SetInt("hint", 4);
    EXPECT_TRUE(store.HasUnflushedWrites());
    store.Flush();
    EXPECT_EQ(store.FlushCount(), 1);
    EXPECT_FALSE(store.HasUnflushedWrites());
    store.SetInt("hint", 5);
    store.SetInt("BgmVolumn", 37);
    // Taken while 5 and 37 are still unflushed, so the copy has the 4 of the first flush and no
    // "BgmVolumn" at all.
    MemoryPreferenceStore restarted = store.CommittedCopy();
    EXPECT_EQ(restarted.GetInt("hint", 0), 4);
    EXPECT_FALSE(restarted.HasKey("BgmVolumn"));
    // A pause flushes too: the flush count goes from 1 to 2 and the waiting 37 becomes part of the
    // committed copy.
    store.OnPause();
    EXPECT_EQ(store.FlushCount(), 2);
    EXPECT_EQ(store.PauseCount(), 1);
    EXPECT_EQ(store.CommittedCopy().GetInt("BgmVolumn", 0), 37);
}

}  // namespace
}  // namespace platform
