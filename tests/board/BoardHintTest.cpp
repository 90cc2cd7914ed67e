// UseHint: the stock, the choice among unsolved lines, the rebuild when other links
// block a solution line, and what the hinted link holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/Board.h"
#include "engine/Node.h"
#include "player/GameData.h"
#include "support/HeadlessWorld.h"
#include "support/TestStages.h"

namespace {

using testsupport::HeadlessWorld;
using testsupport::MakeStage;

class Hint : public ::testing::Test {
protected:
    explicit Hint(std::uint64_t seed = 1234) : game(seed) {}
    void Start(const Stage& stage) {
        GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
        board = game.StartBoard(stage);
        ASSERT_NE(board, nullptr);
        Board::OnHintUsed.Add([this] { events.push_back("OnHintUsed"); });
        Board::OnGameFinished.Add([this] { events.push_back("OnGameFinished"); });
        Board::OnGameFailed.Add([this] { events.push_back("OnGameFailed"); });
        Board::OnLineLinked.Add([this] { events.push_back("OnLineLinked"); });
        game.ClearAudio();
    }
    Cell* C(std::int32_t k) const { return board->cells[static_cast<std::size_t>(k)]; }
    void Link(std::initializer_list<std::int32_t> path) {
        auto it = path.begin();
        board->OnTouchStart(C(*it), {});
        for (++it; it != path.end(); ++it) {
            board->OnSwipe(C(*it), {});
        }
        board->OnSwipeEnd();
    }
    std::int32_t Hints() const { return GameData::Instance()->HintCount(); }
    // True when pair p's link is complete along exactly `path`.
    bool LinkedAlong(std::int32_t p, const std::vector<std::int32_t>& path) const {
        const auto& link = board->pairList[static_cast<std::size_t>(p - 1)];
        if (link.size() != path.size()) {
            return false;
        }
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (link[i]->index != path[i] || link[i]->isLive) {
                return false;
            }
        }
        return true;
    }

    HeadlessWorld game;
    Board* board = nullptr;
    std::vector<std::string> events;
};

TEST_F(Hint, WithoutHintsNothingHappens) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}}));
    GameData::Instance()->SetHintCount(0);
    EXPECT_FALSE(board->UseHint());
    EXPECT_EQ(Hints(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(game.Effects().empty());
    EXPECT_EQ(GameData::Instance()->flowCount, 0);
}

TEST_F(Hint, ALevelLinkedAlongEverySolutionPathSpendsNothing) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}}));
    Link({0, 5, 10});
    Link({4, 9});
    ASSERT_EQ(GameData::Instance()->flowCount, 2);
    events.clear();
    const int flushes = game.prefs.FlushCount();
    EXPECT_FALSE(board->UseHint());
    EXPECT_EQ(Hints(), 3);
    EXPECT_EQ(game.prefs.FlushCount(), flushes);
    EXPECT_TRUE(events.empty());
}

TEST_F(Hint, OnAnUntouchedBoardOneLineIsLinkedWithoutARebuild) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}, {2, 7, 12}}));
    const Cell* before = C(5);
    const int flushes = game.prefs.FlushCount();
    ASSERT_TRUE(board->UseHint());
    EXPECT_EQ(C(5), before);  // same cells: no rebuild
    EXPECT_EQ(GameData::Instance()->flowCount, 1);
    EXPECT_EQ(Hints(), 2);
    EXPECT_EQ(game.prefs.FlushCount(), flushes + 1);
    EXPECT_FALSE(game.prefs.HasUnflushedWrites());
    EXPECT_EQ(events, (std::vector<std::string>{"OnLineLinked", "OnHintUsed"}));
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Hint"}));
    const int linked = (LinkedAlong(1, {0, 5, 10}) ? 1 : 0) + (LinkedAlong(2, {4, 9}) ? 1 : 0) +
                       (LinkedAlong(3, {2, 7, 12}) ? 1 : 0);
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(board->activePair, 0);
}

TEST_F(Hint, TheHintedLineIsChosenAmongUnsolvedLinesOnly) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}, {2, 7, 12}}));
    Link({0, 5, 10});
    Link({4, 9});
    ASSERT_TRUE(board->UseHint());
    EXPECT_TRUE(LinkedAlong(3, {2, 7, 12}));
    EXPECT_EQ(events.back(), "OnHintUsed");
    EXPECT_NE(std::find(events.begin(), events.end(), "OnGameFinished"), events.end());
    // Without a rebuild the clear comes before OnHintUsed.
    EXPECT_LT(std::find(events.begin(), events.end(), "OnGameFinished") - events.begin(),
              std::find(events.begin(), events.end(), "OnHintUsed") - events.begin());
}

TEST_F(Hint, ALineOfTwoNeighbouringStarsCanBeHinted) {
    Start(MakeStage(5, {{0, 5, 10}, {16, 17}}));
    Link({0, 5, 10});
    ASSERT_TRUE(board->UseHint());
    EXPECT_TRUE(LinkedAlong(2, {16, 17}));
    EXPECT_EQ(Hints(), 2);
    EXPECT_NE(std::find(events.begin(), events.end(), "OnGameFinished"), events.end());
}

TEST_F(Hint, AnAbandonedAttemptDoesNotBecomePartOfTheHintedLink) {
    Start(MakeStage(5, {{0, 5, 10}}));
    board->OnTouchStart(C(0), {});
    board->OnSwipe(C(1), {});
    board->OnSwipe(C(6), {});
    board->OnSwipeEnd();
    ASSERT_EQ(board->pairList[0].size(), 3U);
    ASSERT_TRUE(board->UseHint());
    EXPECT_TRUE(LinkedAlong(1, {0, 5, 10}));
    EXPECT_EQ(C(1)->Pair(), 0);
    EXPECT_EQ(C(6)->Pair(), 0);
    EXPECT_TRUE(C(1)->isLive);
    // A one-line level: the hint clears it.
    EXPECT_NE(std::find(events.begin(), events.end(), "OnGameFinished"), events.end());
    EXPECT_TRUE(board->isFinishAnimPlaying);
}

// Pair 1 covers its whole line by a detour through a cell of line 3: lines 1 and 2 are
// remembered, line 3 is the only candidate and holds a foreign cell. The hint spends
// the hint and reports it before the sound and before the remembered lines come back,
// so the clear comes last.
TEST_F(Hint, AfterARebuildTheRememberedLinesReturnAfterTheHintIsReported) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}, {2, 7, 12}}));
    Link({4, 9});
    Link({0, 5, 6, 7, 11, 10});
    ASSERT_EQ(C(7)->Pair(), 1);
    events.clear();
    game.ClearAudio();
    int hintsAtEvent = -1;
    bool soundBeforeEvent = true;
    Board::OnHintUsed.Add([&] {
        hintsAtEvent = Hints();
        const auto effects = game.Effects();
        soundBeforeEvent = std::find(effects.begin(), effects.end(), "Hint") != effects.end();
    });
    ASSERT_TRUE(board->UseHint());
    EXPECT_EQ(events, (std::vector<std::string>{"OnLineLinked", "OnHintUsed", "OnLineLinked", "OnLineLinked",
                                                "OnGameFinished"}));
    EXPECT_EQ(hintsAtEvent, 2);
    EXPECT_FALSE(soundBeforeEvent);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Hint"}));
    EXPECT_TRUE(LinkedAlong(3, {2, 7, 12}));
    EXPECT_TRUE(LinkedAlong(1, {0, 5, 10}));  // back along its solution path
    EXPECT_TRUE(LinkedAlong(2, {4, 9}));
}

// Pair 2 is linked along its solution path through a cell that an abandoned attempt of
// pair 1 still lists. Restarting pair 1 leaves that cell alone, so the hint always goes
// to line 1, the only unsolved line, whatever the random order.
TEST(HintChoice, ALinkedLineStaysLinkedAfterAnAbandonedAttemptIsRestarted) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        HeadlessWorld game(seed);
        GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
        Board* board = game.StartBoard(MakeStage(5, {{0, 5, 10}, {2, 1, 6, 7, 12}}));
        ASSERT_NE(board, nullptr);
        auto C = [&](std::int32_t k) { return board->cells[static_cast<std::size_t>(k)]; };
        auto link = [&](std::initializer_list<std::int32_t> path) {
            board->OnTouchStart(C(*path.begin()), {});
            for (auto it = path.begin() + 1; it != path.end(); ++it) {
                board->OnSwipe(C(*it), {});
            }
            board->OnSwipeEnd();
        };
        link({0, 1});
        link({2, 1, 6, 7, 12});
        board->OnTouchStart(C(0), {});
        board->OnTouchEnd();
        ASSERT_TRUE(board->UseHint());
        EXPECT_EQ(GameData::Instance()->flowCount, 2);
        EXPECT_TRUE(board->isFinishAnimPlaying);
    }
}

// Pair 2 linked along a detour through a cell of line 1: a conflict, so the board is
// rebuilt; the chosen line is linked and every line that was linked along its solution
// path (here line 3) comes back. Checked over several seeds, so the random choice
// covers both "pair 1 chosen" and "pair 2 chosen".
TEST(HintRebuild, AConflictRebuildsTheBoardAndRestoresSolutionLinks) {
    bool choseOne = false;
    bool choseTwo = false;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        HeadlessWorld game(seed);
        GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
        Board* board = game.StartBoard(MakeStage(5, {{0, 5, 10, 15}, {1, 2, 7, 11}, {4, 9}}));
        ASSERT_NE(board, nullptr);
        auto C = [&](std::int32_t k) { return board->cells[static_cast<std::size_t>(k)]; };
        board->OnTouchStart(C(4), {});
        board->OnSwipe(C(9), {});
        board->OnSwipeEnd();
        board->OnTouchStart(C(1), {});
        for (std::int32_t k : {6, 5, 11}) {
            board->OnSwipe(C(k), {});
        }
        board->OnSwipeEnd();
        ASSERT_EQ(GameData::Instance()->flowCount, 2);
        ASSERT_EQ(C(5)->Pair(), 2);
        const Cell* old = C(9);

        ASSERT_TRUE(board->UseHint());
        EXPECT_NE(C(9), old);  // rebuilt
        EXPECT_EQ(game.prefs.GetInt("hint", 3), 2);
        auto linkedAlong = [&](std::size_t p, std::vector<std::int32_t> path) {
            const auto& link = board->pairList[p - 1];
            if (link.size() != path.size()) {
                return false;
            }
            for (std::size_t i = 0; i < path.size(); ++i) {
                if (link[i]->index != path[i] || link[i]->isLive) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(linkedAlong(3, {4, 9}));  // remembered and drawn again
        const bool one = linkedAlong(1, {0, 5, 10, 15});
        const bool two = linkedAlong(2, {1, 2, 7, 11});
        EXPECT_NE(one, two);
        EXPECT_EQ(GameData::Instance()->flowCount, 2);
        choseOne = choseOne || one;
        choseTwo = choseTwo || two;
        if (one) {
            EXPECT_TRUE(board->pairList[1].empty());  // pair 2's detour is gone
            EXPECT_EQ(C(6)->Pair(), 0);
            EXPECT_TRUE(C(6)->isLive);
        }
    }
    EXPECT_TRUE(choseOne);
    EXPECT_TRUE(choseTwo);
}

TEST(HintRebuild, AfterAFailedLevelAHintRebuildsTheBoard) {
    HeadlessWorld game;
    GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
    Board* board = game.StartBoard(MakeStage(5, {{0, 1, 2}, {10, 5, 6, 7, 12}}));
    auto C = [&](std::int32_t k) { return board->cells[static_cast<std::size_t>(k)]; };
    int failed = 0;
    Board::OnGameFailed.Add([&] { ++failed; });
    board->OnTouchStart(C(0), {});
    for (std::int32_t k : {5, 6, 2}) {
        board->OnSwipe(C(k), {});
    }
    board->OnSwipeEnd();
    ASSERT_EQ(failed, 1);
    const Cell* old = C(6);
    ASSERT_TRUE(board->UseHint());
    EXPECT_NE(C(6), old);
    EXPECT_EQ(GameData::Instance()->flowCount, 1);
    EXPECT_EQ(failed, 1);  // the rebuilt board has intact lines again
}

}  // namespace
