// The linking rules: press, drag, swipe end, collapse, clear and fail tests, the finish
// routine and the link sounds, on the headless world with real Box2D.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Board.h"
#include "board/EventSystemDragModifier.h"
#include "engine/EventSystem.h"
#include "engine/Node.h"
#include "engine/PhysicsBody.h"
#include "player/GameData.h"
#include "shell/ScreenInfo.h"
#include "support/HeadlessWorld.h"
#include "support/TestStages.h"

namespace {

using testsupport::HeadlessWorld;
using testsupport::MakeStage;

// Records the board events in the order they are raised.
class EventLog {
public:
    EventLog() {
        Listen(Board::OnTournamentRoundCleared, "OnTournamentRoundCleared");
        Listen(Board::OnLineLinked, "OnLineLinked");
        Listen(Board::OnGameFailed, "OnGameFailed");
        Listen(Board::OnGameFinished, "OnGameFinished");
        Listen(Board::OnLinkCountChanged, "OnLinkCountChanged");
        Listen(Board::OnHintUsed, "OnHintUsed");
    }
    std::vector<std::string> events;

private:
    void Listen(engine::VoidEventHandler& e, std::string name) {
        e.Add([this, name] { events.push_back(name); });
    }
};

class Linking : public ::testing::Test {
protected:
    void Start(const Stage& stage, GameData::Screen mode = GameData::Screen::ClassicGame) {
        GameData::Instance()->currentGameMode = mode;
        board = game.StartBoard(stage);
        ASSERT_NE(board, nullptr);
        game.ClearAudio();
    }
    Cell* C(std::int32_t k) const { return board->cells[static_cast<std::size_t>(k)]; }
    void Draw(std::initializer_list<std::int32_t> path) {
        auto it = path.begin();
        board->OnTouchStart(C(*it), {});
        for (++it; it != path.end(); ++it) {
            board->OnSwipe(C(*it), {});
        }
    }
    void Link(std::initializer_list<std::int32_t> path) {
        Draw(path);
        board->OnSwipeEnd();
        board->OnTouchEnd();
    }
    std::vector<std::int32_t> LinkOf(std::int32_t pair) const {
        std::vector<std::int32_t> out;
        for (const Cell* cell : board->pairList[static_cast<std::size_t>(pair - 1)]) {
            out.push_back(cell->index);
        }
        return out;
    }
    int FlowCount() const { return GameData::Instance()->flowCount; }

    HeadlessWorld game;
    EventLog log;
    Board* board = nullptr;
};

// The small example level: pair 1 down column 0, pair 2 down column 4, a hole at 24.
Stage Example() { return MakeStage(5, {{0, 5, 10}, {4, 9}}, {24}); }

TEST_F(Linking, PressingAPlainOrDeadCellDoesNothing) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}, {2, 7}}));
    board->OnTouchStart(C(6), {});
    EXPECT_EQ(board->activePair, 0);
    EXPECT_FALSE(board->fingerCircle->node()->activeSelf());
    board->OnTouchStart(nullptr, {});
    EXPECT_EQ(board->activePair, 0);

    Link({0, 5, 10});
    ASSERT_FALSE(C(5)->isLive);
    board->OnTouchStart(C(5), {});
    board->OnTouchStart(C(0), {});
    EXPECT_EQ(board->activePair, 0);
    EXPECT_FALSE(board->fingerCircle->node()->activeSelf());
}

TEST_F(Linking, APressShowsTheFingerCircleInThePairColour) {
    Start(Example());
    board->OnTouchStart(C(4), {12.0F, -7.0F});
    EXPECT_EQ(board->activePair, 2);
    EXPECT_EQ(board->activePairList, &board->pairList[1]);
    EXPECT_EQ(LinkOf(2), (std::vector<std::int32_t>{4}));
    engine::Node* circle = board->fingerCircle->node();
    EXPECT_TRUE(circle->activeSelf());
    EXPECT_EQ(circle->localPosition().x, 12.0F);
    EXPECT_EQ(board->fingerCircle->color.a, 0.5F);
    board->OnSwipe(nullptr, {30.0F, 40.0F});
    EXPECT_EQ(circle->localPosition().y, 40.0F);
    board->OnTouchEnd();
    EXPECT_FALSE(circle->activeSelf());
    EXPECT_TRUE(game.Effects().empty());
}

TEST_F(Linking, ACompletedLinkCountsRaisesItsEventsAndDiesAtOnce) {
    Start(Example());
    Draw({0, 5, 10});
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Link/Link_1", "Link/Link_2"}));
    EXPECT_EQ(C(5)->Pair(), 1);
    board->OnSwipeEnd();
    EXPECT_EQ(FlowCount(), 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"OnLineLinked", "OnLinkCountChanged"}));
    for (std::int32_t k : {0, 5, 10}) {
        EXPECT_FALSE(C(k)->isLive);
        EXPECT_FALSE(C(k)->imgParent->raycastTarget);
        EXPECT_EQ(C(k)->Pair(), 1);
    }
    EXPECT_EQ(board->activePair, 0);
    EXPECT_EQ(board->activePairList, nullptr);
}

TEST_F(Linking, AnAbandonedLinkWithdrawsFromTheTipOneCellEachStep) {
    Start(MakeStage(5, {{0, 5, 10, 15, 20}}));
    Draw({0, 5, 10, 15});
    const float before = C(15)->imgStar->color.a;
    ASSERT_GT(before, 0.0F);
    board->OnSwipeEnd();
    EXPECT_EQ(FlowCount(), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"OnLinkCountChanged"}));
    for (std::int32_t k : {5, 10, 15}) {
        EXPECT_EQ(C(k)->Pair(), 0) << k;  // at once
        EXPECT_TRUE(C(k)->isLive);
    }
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 5, 10, 15}));  // entries stay
    // Nothing fades before 0.05 s; then the tip leads and each cell follows 0.05 s later.
    game.world.RunFor(0.04);
    EXPECT_EQ(C(15)->imgStar->color.a, before);
    game.world.RunFor(0.16);  // t = 0.2: the tip has faded 0.15 s, 10 0.1 s, 5 0.05 s
    const float a15 = C(15)->imgStar->color.a;
    const float a10 = C(10)->imgStar->color.a;
    const float a5 = C(5)->imgStar->color.a;
    EXPECT_LT(a15, a10);
    EXPECT_LT(a10, a5);
    EXPECT_LT(a5, before);
    game.world.RunFor(0.3);  // t = 0.5 > 0.15 + 0.3
    for (std::int32_t k : {5, 10, 15}) {
        EXPECT_EQ(C(k)->imgStar->color, engine::Color::Clear()) << k;
    }
    // The star keeps its colour; the next press of the star empties the old entries.
    EXPECT_EQ(C(0)->Pair(), 1);
    board->OnTouchStart(C(20), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{20}));
}

// An abandoned attempt keeps its entries; when another pair has since linked through one
// of them, restarting the attempt must not take that cell's pair away (a dead cell keeps
// the pair of the link that consumed it).
TEST_F(Linking, RestartingALinkLeavesCellsThatAnotherPairTookAlone) {
    Start(MakeStage(5, {{0, 5, 10}, {2, 1, 6, 7, 12}}));
    Link({0, 1});  // abandoned: 1 goes back to no pair but stays in pair 1's list
    ASSERT_EQ(C(1)->Pair(), 0);
    Link({2, 1, 6, 7, 12});
    ASSERT_FALSE(C(1)->isLive);
    ASSERT_EQ(C(1)->Pair(), 2);
    board->OnTouchStart(C(0), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(C(1)->Pair(), 2);
    EXPECT_EQ(C(1)->imgStar->color, board->cells[6]->imgStar->color);
}

TEST_F(Linking, StepsOntoOtherStarsNonNeighboursOrDeadCellsAreRefusedSilently) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}, {1, 2}}));
    Draw({4});
    board->OnSwipe(C(1), {});   // another pair's star, and not a neighbour
    board->OnSwipe(C(3), {});   // neighbour, plain
    board->OnSwipe(C(2), {});   // another pair's star next to the tip
    board->OnSwipe(C(12), {});  // not a neighbour of 3
    EXPECT_EQ(LinkOf(2), (std::vector<std::int32_t>{4, 3}));
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Link/Link_1"}));
    EXPECT_EQ(C(2)->Pair(), 3);
}

TEST_F(Linking, NeighbourRuleOnTheBoardMatchesTheOffsetColumns) {
    Start(MakeStage(5, {{4, 24}, {6, 18}}));
    struct Step {
        std::int32_t from;
        std::int32_t to;
        bool accepted;
    };
    const Step steps[] = {{4, 9, true},  {4, 3, true},   {4, 8, true},  {4, 5, false}, {4, 10, false},
                          {6, 0, true},  {6, 1, true},   {6, 2, true},  {6, 5, true},  {6, 7, true},
                          {6, 11, true}, {6, 10, false}, {6, 12, false}};
    for (const Step& s : steps) {
        board->OnTouchStart(C(s.from), {});
        board->OnSwipe(C(s.to), {});
        const std::size_t length = board->activePairList->size();
        EXPECT_EQ(length, s.accepted ? 2U : 1U) << s.from << " -> " << s.to;
        EXPECT_EQ(board->IsNeighbour(s.from, s.to), s.accepted);
    }
}

TEST_F(Linking, MovingBackShortensTheLinkAndPlaysTheSoundForTheNewLength) {
    Start(MakeStage(5, {{0, 5, 10, 15, 20}}));
    Draw({0, 5, 10, 15});
    game.ClearAudio();
    board->OnSwipe(C(5), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 5}));
    EXPECT_EQ(C(10)->Pair(), 0);
    EXPECT_EQ(C(15)->Pair(), 0);
    EXPECT_EQ(C(10)->imgStar->color, engine::Color::Clear());
    board->OnSwipe(C(5), {});  // the tip itself: nothing
    board->OnSwipe(C(0), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(C(5)->Pair(), 0);
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Link/Link_1", "Link/Link_0"}));
}

TEST_F(Linking, ALinkThatReachedItsSecondStarCanOnlyBeShortened) {
    Start(MakeStage(5, {{0, 5, 10}}));
    Draw({0, 5, 10});
    board->OnSwipe(C(15), {});
    board->OnSwipe(C(11), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 5, 10}));
    board->OnSwipe(C(5), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 5}));
    board->OnSwipe(C(6), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 5, 6}));
}

TEST_F(Linking, PressAndReleaseThenADragFromAPlainNeighbourExtendsTheLink) {
    Start(MakeStage(5, {{0, 5, 10}}));
    board->OnTouchStart(C(0), {});
    board->OnTouchEnd();
    board->OnTouchStart(C(1), {});  // plain: ignored, the pair stays active
    EXPECT_EQ(board->activePair, 1);
    board->OnSwipe(C(1), {});
    board->OnSwipe(C(7), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(C(1)->Pair(), 1);
    // Pressing a cell of the link makes it the tip again.
    board->OnSwipe(C(6), {});
    board->OnTouchStart(C(1), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(C(6)->Pair(), 0);
}

TEST_F(Linking, TheLinkSoundRisesWithLengthAndCompletedLinks) {
    Start(MakeStage(5, {{0, 5}, {1, 6}, {2, 7}, {3, 8, 13}}));
    Link({0, 5});
    Link({1, 6});
    Link({2, 7});
    ASSERT_EQ(FlowCount(), 3);
    game.ClearAudio();
    Draw({3, 8, 13});
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Link/Link_4", "Link/Link_5"}));
}

TEST_F(Linking, TheLastLinkClearsInClassicModeWithoutFailing) {
    Start(Example());
    Link({4, 9});
    Link({0, 5, 10});
    EXPECT_EQ(FlowCount(), 2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"OnLineLinked", "OnLinkCountChanged", "OnLineLinked",
                                                    "OnLinkCountChanged", "OnGameFinished"}));
    EXPECT_TRUE(board->isFinishAnimPlaying);
}

TEST_F(Linking, TheLastLinkClearsATournamentRoundInTournamentMode) {
    Start(Example(), GameData::Screen::TournamentGame);
    Link({4, 9});
    Link({0, 5, 10});
    EXPECT_EQ(log.events.back(), "OnTournamentRoundCleared");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "OnGameFinished"), 0);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "OnGameFailed"), 0);
    EXPECT_TRUE(board->isFinishAnimPlaying);
}

TEST_F(Linking, AClearInAnotherModeRaisesNoClearEventButStillFinishes) {
    Start(MakeStage(5, {{0, 5}}), GameData::Screen::LevelMap);
    Link({0, 5});
    EXPECT_EQ(log.events, (std::vector<std::string>{"OnLineLinked", "OnLinkCountChanged"}));
    EXPECT_TRUE(board->isFinishAnimPlaying);
}

TEST_F(Linking, ALinkThroughAnotherLineFailsTheLevelOnEverySwipeEnd) {
    Start(MakeStage(5, {{0, 1, 2}, {10, 5, 6, 7, 12}}));
    Link({0, 5, 6, 2});
    EXPECT_EQ(FlowCount(), 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"OnLineLinked", "OnLinkCountChanged", "OnGameFailed"}));
    EXPECT_FALSE(board->isFinishAnimPlaying);
    // No guard: the player may go on, and each further swipe end fails again.
    log.events.clear();
    Draw({10, 11});
    board->OnSwipeEnd();
    EXPECT_EQ(log.events, (std::vector<std::string>{"OnLinkCountChanged", "OnGameFailed"}));
}

TEST_F(Linking, InputIsIgnoredWhileTheGameIsFinished) {
    Start(Example());
    Draw({0, 5});
    GameData::Instance()->IsGameFinished = true;
    board->OnSwipe(C(10), {});
    board->OnSwipeEnd();
    board->OnTouchStart(C(4), {});
    EXPECT_EQ(LinkOf(1), (std::vector<std::int32_t>{0, 5}));
    EXPECT_EQ(board->activePair, 1);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(Linking, AnOrdinaryLinkSlidesAlongItsPathFadesAndFalls) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}}));
    const float g = board->gravityDelay;
    const engine::Vec3 end = C(10)->node()->localPosition();
    Link({0, 5, 10});
    game.ClearAudio();
    game.world.RunFor(g + 3 * 0.05 + 0.04);
    // Every entry reached the last entry's place together; the floor under it is off.
    for (std::int32_t k : {0, 5}) {
        EXPECT_NEAR(C(k)->node()->localPosition().y, end.y, 1.0F) << k;
        EXPECT_FALSE(board->flats[static_cast<std::size_t>(k)]->activeSelf()) << k;
        EXPECT_TRUE(C(k)->objEffect->activeSelf());
        EXPECT_FALSE(C(k)->HasBody());  // it fades first
    }
    EXPECT_EQ(game.Effects(), (std::vector<std::string>{"Linked"}));
    EXPECT_EQ(C(10)->node()->siblingIndex(), static_cast<int>(board->cellParent->childCount()) - 1);
    game.world.RunFor(0.53);
    EXPECT_EQ(C(0)->canvasGroup->alpha, 0.0F);
    ASSERT_TRUE(C(0)->HasBody());
    const float y0 = C(0)->node()->WorldPosition().y;
    game.world.RunFor(0.3);
    EXPECT_LT(C(0)->node()->WorldPosition().y, y0 - 10.0F);
}

TEST_F(Linking, TheFinishRoutineRemovesTheClearedBoardOnSchedule) {
    Start(MakeStage(5, {{0, 5, 10}, {4, 9}}));
    const float g = board->gravityDelay;
    Link({4, 9});
    game.world.RunFor(1.0);
    ASSERT_TRUE(C(4)->HasBody());  // an earlier link is falling
    const engine::NodeHandle handle = board->node()->handle();
    Link({0, 5, 10});
    EXPECT_TRUE(board->isFinishAnimPlaying);
    EXPECT_FALSE(C(4)->HasBody());  // stopped where it was
    // The final link falls at once, visible.
    game.world.RunFor(g + 0.2);
    EXPECT_TRUE(C(5)->HasBody());
    EXPECT_EQ(C(5)->canvasGroup->alpha, 1.0F);
    // Non-star cells go gravityDelay + 0.55 s after the swipe end; stars fly home.
    game.world.RunFor(0.55 - 0.2 - 0.05);
    EXPECT_NE(board->cells[6], nullptr);
    game.world.RunFor(0.1);
    EXPECT_EQ(board->cells[6], nullptr);
    EXPECT_EQ(board->cells[5], nullptr);
    ASSERT_NE(board->cells[0], nullptr);
    EXPECT_TRUE(board->cells[0]->IsStar());
    // The board destroys itself gravityDelay + 1.95 s after the swipe end.
    game.world.RunFor(1.95 - 0.6 - 0.05);
    ASSERT_TRUE(handle.Alive());
    EXPECT_TRUE(board->isFinishAnimPlaying);
    EXPECT_NEAR(board->cells[0]->node()->localPosition().x, 0.0F, 5.0F);
    game.world.RunFor(0.1);
    EXPECT_FALSE(handle.Alive());
}

TEST_F(Linking, AFinalLinkLongerThanElevenCellsIsStillSlidingWhenTheBoardClears) {
    Start(MakeStage(5, {{0, 5, 10, 15, 20, 21, 16, 11, 6, 1, 2, 7, 12}}));
    Link({0, 5, 10, 15, 20, 21, 16, 11, 6, 1, 2, 7, 12});
    EXPECT_EQ(log.events.back(), "OnGameFinished");
    game.world.RunFor(board->gravityDelay + 0.6);
    // The slide of 13 cells takes gravityDelay + 0.65 s; its non-star cells are gone.
    EXPECT_EQ(board->cells[11], nullptr);
    ASSERT_NE(board->cells[12], nullptr);
    auto linkedSounds = [&] {
        const auto effects = game.Effects();
        return std::count_if(effects.begin(), effects.end(),
                             [](const std::string& e) { return e.find("Linked") != std::string::npos; });
    };
    EXPECT_EQ(linkedSounds(), 0);
    // The slide's "Linked" sound still comes when the slide would have ended.
    game.world.RunFor(0.1);
    EXPECT_EQ(linkedSounds(), 1);
    // The stars gather in the centre instead of finishing their slide and falling.
    game.world.RunFor(1.15);
    EXPECT_NEAR(board->cells[12]->node()->localPosition().y, 0.0F, 5.0F);
    EXPECT_FALSE(board->cells[12]->HasBody());
    EXPECT_EQ(linkedSounds(), 1);
}

}  // namespace

namespace {

// The desktop path: pointer events from the engine's input system reach the handlers
// with the cell whose root image is under the pointer.
TEST(BoardPointer, EnginePointerEventsDriveTheLinkingRules) {
    testsupport::HeadlessWorld game;
    GameData::Instance()->currentGameMode = GameData::Screen::ClassicGame;
    int linked = 0;
    Board::OnLineLinked.Add([&] { ++linked; });
    Board* board = game.StartBoard(testsupport::MakeStage(5, {{0, 5, 10}, {4, 9}}));
    game.world.RunFor(1.5);  // the intro puts the cells in place
    auto at = [&](std::int32_t k) {
        return board->cells[static_cast<std::size_t>(k)]->node()->WorldPosition().xy();
    };
    engine::InputSystem& input = game.world.input();
    input.PointerDown(0, at(0));
    game.world.RunFrames(1);
    EXPECT_EQ(board->activePair, 1);
    EXPECT_TRUE(board->fingerCircle->node()->activeSelf());
    input.PointerMove(0, at(5));
    input.PointerMove(0, at(10));
    game.world.RunFrames(1);
    EXPECT_EQ(board->pairList[0].size(), 3U);
    input.PointerUp(0, at(10));
    game.world.RunFrames(1);
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(GameData::Instance()->flowCount, 1);
    EXPECT_FALSE(board->fingerCircle->node()->activeSelf());
}

}  // namespace

namespace {

// At 420 DPI the default 0.5 cm threshold is 82 pixels: a move of 82 pixels from the
// press is no drag yet, one of 83 pixels is.
TEST(BoardPointer, ADragBeginsBeyondHalfACentimetre) {
    testsupport::HeadlessWorld game;
    ScreenInfo::dpi = 420.0F;
    engine::Node* events = game.world.CreateNode("EventSystem");
    events->AddComponent<engine::EventSystem>();
    events->AddComponent<EventSystemDragModifier>();
    ScreenInfo::dpi = 0.0F;
    ASSERT_EQ(game.world.input().dragThreshold(), 82);

    int changed = 0;
    Board::OnLinkCountChanged.Add([&] { ++changed; });
    Board* board = game.StartBoard(testsupport::MakeStage(5, {{0, 5, 10}}));
    game.world.RunFor(1.5);
    const engine::Vec2 start = board->cells[0]->node()->WorldPosition().xy();
    engine::InputSystem& input = game.world.input();
    input.PointerDown(0, start);
    input.PointerMove(0, start + engine::Vec2{0.0F, -82.0F});
    input.PointerUp(0, start + engine::Vec2{0.0F, -82.0F});
    game.world.RunFrames(1);
    EXPECT_EQ(changed, 0);  // no drag, so no swipe end
    input.PointerDown(0, start);
    input.PointerMove(0, start + engine::Vec2{0.0F, -83.0F});
    input.PointerUp(0, start + engine::Vec2{0.0F, -83.0F});
    game.world.RunFrames(1);
    EXPECT_EQ(changed, 1);
}

}  // namespace
