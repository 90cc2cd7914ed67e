// The game's wire code against the real quillmere-server on a loopback port, through
// the real libcurl client: on SQLite always, on PostgreSQL when QM_TEST_PG_URL is set.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "SampleJoin.h"
#include "ScoreServerProcess.h"
#include "engine/MainThreadQueue.h"
#include "platform/http/CurlHttpClient.h"
#include "tournament/TournamentAnswer.h"
#include "tournament/TournamentApply.h"
#include "tournament/TournamentRequests.h"
#include "tournament/WireClient.h"

#ifndef QM_SERVER_BINARY
// With an empty path the tests still compile, and SetUp skips them.
#define QM_SERVER_BINARY ""
#endif

namespace {

using namespace tournament;
namespace fs = std::filesystem;

// One answer as the game sees it, with the raw body for failure messages.
struct Reply {
    // Empty when the request gave no body, which is kept apart from a body that carries a refusal.
    std::optional<std::string> body;
    TournamentAnswer answer;

    [[nodiscard]] bool Accepted() const { return answer.Accepted(); }
    [[nodiscard]] std::string Text() const { return body ? *body : std::string("<absent>"); }
};

// Replaces the sample's avatar 17 with 7, which the first test expects back from the server. The
// id still goes through the normalising in SampleJoin.
JoinRequestFields Device(const std::string& deviceId) {
    JoinRequestFields f = SampleJoin(deviceId);
    f.level = 42;
    f.avatar = 7;
    return f;
}

// The parameter names the database backend. SetUp builds a chain in which each link needs the one
// before: work directory, database, server, HTTP client, wire client. A skip or failed assertion
// leaves SetUp early, and TearDown still runs, so it has to cope with members that were never set.
class ScoreServerWire : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string binary = QM_SERVER_BINARY;
        if (binary.empty() || !fs::exists(binary)) {
            GTEST_SKIP() << "quillmere-server is not built in this tree; the wire tests against it skip";
        }
        // A writable array, because mkdtemp replaces the X characters in place. work_ takes the
        // path only after that succeeded, so TearDown never removes a directory that was not made
        // here.
        char pattern[] = "/tmp/qm-wire-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = pattern;
        std::string db = "sqlite:" + (work_ / "scores.db").string();
        if (GetParam() == "postgresql") {
            const char* adminUrl = std::getenv("QM_TEST_PG_URL");
            if (adminUrl == nullptr || *adminUrl == '\0') {
                GTEST_SKIP()
                    << "QM_TEST_PG_URL is not set (scripts/test-env sets it); PostgreSQL run skipped";
            }
            pg_ = std::make_unique<ScratchPgDatabase>(adminUrl);
            ASSERT_FALSE(pg_->Url().empty()) << pg_->Error();
            db = pg_->Url();
        }
        // Tournaments close as soon as they end, and admin changes reach the server quickly.
        const fs::path settings = work_ / "settings.json";
        // The temporary stream closes at the end of this statement, so the settings are on disk
        // before the server starts.
        std::ofstream(settings) << R"({"graceSeconds": 0, "adminPollMs": 50})";
        binary_ = binary;
        db_ = db;
        server_ = std::make_unique<ScoreServerProcess>(binary, db, work_, settings.string());
        ASSERT_TRUE(server_->Running()) << server_->Log();
        http_ = std::make_unique<platform::CurlHttpClient>(queue_);
        wire_ = std::make_unique<WireClient>(*http_);
    }

    void TearDown() override {
        // Released in reverse order of use: the wire client refers to the HTTP client, the server
        // must be gone before its database is dropped, and the directory goes last because Log()
        // reads from it.
        wire_.reset();
        http_.reset();
        if (server_) {
            // Stop() gives -1 when the process is already gone, so a server that was reaped
            // earlier fails here as well.
            const int status = server_->Stop();
            EXPECT_EQ(status, 0) << "the server ends cleanly on SIGTERM\n" << server_->Log();
        }
        server_.reset();
        pg_.reset();
        if (!work_.empty()) {
            std::error_code ignored;
            fs::remove_all(work_, ignored);
        }
    }

    // Turns the asynchronous post into a blocking call: it sends, then drains the queue given to
    // the HTTP client on this thread until the callback has stored its result. An absent body is
    // parsed too, so the caller gets a Reply in every case.
    Reply Call(std::string_view path, const nlohmann::ordered_json& fields) {
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // body. An answer that failed is therefore set outside and empty inside, and ends the loop
        // at once.
        std::optional<std::optional<std::string>> got;
        wire_->SendPost(EndpointUrl(server_->BaseUrl(), path), fields,
                        [&](std::optional<std::string> body) { got = std::move(body); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!got && std::chrono::steady_clock::now() < deadline) {
            queue_.Drain();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(got.has_value()) << "no callback for " << path;
        Reply reply;
        if (got) {
            reply.body = std::move(*got);
        }
        reply.answer = TournamentAnswer::ParseBody(reply.body);
        return reply;
    }

    // A join as the game handles it; the held records are the game's state.
    struct Player {
        std::optional<TournamentData> tournament;
        std::optional<TournamentUser> user;
        // A start value that the first test expects a join to replace.
        std::int32_t refreshTime = 100000;
    };
    // Updates the player in place, so joining again with the same Player works on the records it
    // already holds. The check on the reply is an EXPECT because an ASSERT can't be used in a
    // function that returns a value.
    bool Join(Player& p, const JoinRequestFields& fields) {
        const Reply reply = Call(endpoint::kJoinTournament, MakeJoinRequest(fields));
        EXPECT_TRUE(reply.Accepted()) << reply.Text();
        return ApplyJoinAnswer(reply.answer, {p.tournament, p.user, p.refreshTime});
    }
    // The player must have joined, since both records are dereferenced. A refused result leaves
    // the held score and rank as they were.
    Reply Finish(Player& p, std::int32_t score) {
        Reply reply = Call(endpoint::kFinishTournament,
                           MakeFinishRequest(p.tournament->tournamentId, p.user->userId, score));
        if (reply.Accepted()) {
            ApplyBestScoreAndRank(reply.answer, *p.user);
        }
        return reply;
    }

    // Declared before http_, which is built on it, so that it is also destroyed after it.
    engine::MainThreadQueue queue_;
    fs::path work_;
    std::string binary_;
    std::string db_;
    std::unique_ptr<ScratchPgDatabase> pg_;
    std::unique_ptr<ScoreServerProcess> server_;
    std::unique_ptr<platform::CurlHttpClient> http_;
    std::unique_ptr<WireClient> wire_;
};

TEST_P(ScoreServerWire, JoinFinishLeaderboardNameAvatarAndReward) {
    Player ann;
    ASSERT_TRUE(Join(ann, Device("AAAA-0001")));
    ASSERT_TRUE(ann.user && ann.tournament);
    EXPECT_GT(ann.user->userId, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(ann.user->name.rfind("G*", 0), 0u) << ann.user->name;
    EXPECT_EQ(ann.user->avatar, 7);
    EXPECT_EQ(ann.user->rank, 0) << "no result yet";
    ASSERT_GE(ann.tournament->roundDatas.size(), 5u);
    for (auto level : ann.tournament->roundDatas) {
        EXPECT_TRUE(level >= 1 && level <= 2300) << level;
    }
    EXPECT_GT(ann.tournament->tournamentTimeLeft, 0);
    EXPECT_GT(ann.refreshTime, 0);
    EXPECT_NE(ann.refreshTime, 100000) << "refresh_time replaces the start value";
    const std::int32_t annId = ann.user->userId;

    Player again;
    // Differs from the first id only in case and hyphen, so both spellings must lead to the same
    // player.
    ASSERT_TRUE(Join(again, Device("aaaa0001")));
    EXPECT_EQ(again.user->userId, annId) << "the same device is the same player";

    // Finish twice: the best (lowest) score stays.
    Reply first = Finish(ann, 990);
    ASSERT_TRUE(first.Accepted()) << first.Text();
    EXPECT_EQ(ann.user->score, 990);
    EXPECT_EQ(ann.user->rank, 1);
    Reply second = Finish(ann, 995);
    ASSERT_TRUE(second.Accepted()) << second.Text();
    // The score comes from the answer, not from the request: 995 was sent, and 990 coming back
    // shows that the server kept the better one.
    EXPECT_EQ(ann.user->score, 990);
    EXPECT_EQ(ann.user->rank, 1);

    Player bea;
    ASSERT_TRUE(Join(bea, Device("BBBB-0002")));
    EXPECT_NE(bea.user->userId, annId);
    ASSERT_TRUE(Finish(bea, 800).Accepted());
    // 800 beats 990, so Bea leads. Ann's held rank stays at 1 until she asks the server again
    // below.
    EXPECT_EQ(bea.user->rank, 1);

    const Reply rank = Call(endpoint::kRefreshTournamentRank,
                            MakeUserTournamentRequest(annId, ann.tournament->tournamentId));
    ASSERT_TRUE(rank.Accepted()) << rank.Text();
    ApplyBestScoreAndRank(rank.answer, *ann.user);
    EXPECT_EQ(ann.user->score, 990);
    EXPECT_EQ(ann.user->rank, 2);

    const Reply fresh =
        Call(endpoint::kGetTournamentNewData, MakeUserTournamentRequest(annId, ann.tournament->tournamentId));
    ASSERT_TRUE(fresh.Accepted()) << fresh.Text();
    const auto data = fresh.answer.ReadTournamentData("tournament_data");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->tournamentId, ann.tournament->tournamentId);

    // Leaderboard pages in rank order; another player's id is never shown.
    const Reply page =
        Call(endpoint::kGetLeaderboard, MakeLeaderboardRequest(ann.tournament->tournamentId, annId, 0));
    ASSERT_TRUE(page.Accepted()) << page.Text();
    std::int32_t leaderboardMax = 0;
    EXPECT_TRUE(page.answer.ReadNumber("leaderboardMax", leaderboardMax));
    // Counts both players of the tournament.
    EXPECT_EQ(leaderboardMax, 2);
    const auto rows = page.answer.ReadUserList("leaderboard");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u) << page.Text();
    EXPECT_EQ((*rows)[0].rank, 1);
    EXPECT_EQ((*rows)[0].score, 800);
    // Bea's row carries 0 in place of her id, while Ann, who asks, finds her own id in the second
    // row.
    EXPECT_EQ((*rows)[0].userId, 0);
    EXPECT_EQ((*rows)[1].rank, 2);
    EXPECT_EQ((*rows)[1].userId, annId);
    const Reply end =
        Call(endpoint::kGetLeaderboard, MakeLeaderboardRequest(ann.tournament->tournamentId, annId, 2));
    // Offset 2 lies behind both rows, and that is still an accepted request with an empty list.
    ASSERT_TRUE(end.Accepted()) << end.Text();
    // The fallback holds one element, so a missing list gives size 1 and fails instead of passing
    // for an empty one.
    EXPECT_EQ(end.answer.ReadUserList("leaderboard").value_or(std::vector<TournamentUser>(1)).size(), 0u)
        << end.Text();

    // Name and avatar changes are stored and come back with the next join.
    const Reply named = Call(endpoint::kSetNickName, MakeSetNickNameRequest(annId, "Ann <b>"));
    EXPECT_TRUE(named.Accepted()) << named.Text();
    // The prefix seen on the name given at the first join is refused in a chosen name.
    EXPECT_FALSE(Call(endpoint::kSetNickName, MakeSetNickNameRequest(annId, "G*Ann")).Accepted());
    EXPECT_TRUE(Call(endpoint::kChangeAvatar, MakeChangeAvatarRequest(annId, 12)).Accepted());
    // The refused avatar must leave the 12 set just before in place, which the next leaderboard
    // row shows.
    EXPECT_FALSE(Call(endpoint::kChangeAvatar, MakeChangeAvatarRequest(annId, 31)).Accepted());
    const Reply withAvatar =
        Call(endpoint::kGetLeaderboard, MakeLeaderboardRequest(ann.tournament->tournamentId, annId, 1));
    const auto annRow = withAvatar.answer.ReadUserList("leaderboard");
    // Offset 1 skips Bea's row, which leaves Ann's as the only one.
    ASSERT_TRUE(annRow && annRow->size() == 1u) << withAvatar.Text();
    EXPECT_EQ((*annRow)[0].avatar, 12);
    EXPECT_EQ((*annRow)[0].name, "Ann <b>");
    // The game's join sends the stored avatar, which the avatar popup already changed.
    auto annDevice = Device("AAAA-0001");
    // Without this the join would send the 7 from Device again.
    annDevice.avatar = 12;
    ASSERT_TRUE(Join(ann, annDevice));
    EXPECT_EQ(ann.user->name, "Ann <b>");
    EXPECT_EQ(ann.user->avatar, 12);
    // Joining again must keep the result and the place already earned.
    EXPECT_EQ(ann.user->score, 990);
    EXPECT_EQ(ann.user->rank, 2);

    EXPECT_FALSE(Call(endpoint::kAcceptTournamentReward,
                      MakeAcceptRewardRequest(ann.tournament->tournamentId, annId, 12345))
                     .Accepted());

    // End the tournament from the admin command; the winners' next joins carry rewards.
    const auto [code, output] =
        ScoreServerProcess::Run(binary_, {"admin", "--db", db_, "end-tournament"}, work_ / "admin.log");
    // The command is a second process working on the same database. The running server notices the
    // change by polling, which the settings shorten to 50 ms.
    ASSERT_EQ(code, 0) << output;
    // Copied now, because the joins below overwrite bea.tournament.
    const std::int32_t endedId = bea.tournament->tournamentId;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        // Each join refreshes the held tournament. The loop ends only when a reward is offered and
        // the id has moved on, and after a timeout the checks behind it tell which of the two is
        // missing.
        ASSERT_TRUE(Join(bea, Device("BBBB-0002")));
        // A join that lands while the server closes the tournament may still name the
        // ended one; the next join names its successor.
        if (bea.tournament->rewardId > 0 && bea.tournament->tournamentId != endedId) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_GT(bea.tournament->rewardId, 0) << "no reward offered after the end\n" << server_->Log();
    EXPECT_EQ(bea.tournament->rewardRank, 1);
    EXPECT_NE(bea.tournament->tournamentId, endedId) << "the next tournament runs";
    ASSERT_TRUE(Join(ann, annDevice));
    // The reward ranks follow the final order: 800 before 990.
    EXPECT_EQ(ann.tournament->rewardRank, 2);
    EXPECT_NE(ann.tournament->rewardId, bea.tournament->rewardId);

    // Names the successor tournament, whose join answer carried the reward, not the one in which
    // it was won. Built once so that the identical request can be sent twice.
    const auto accept =
        MakeAcceptRewardRequest(bea.tournament->tournamentId, bea.user->userId, bea.tournament->rewardId);
    // Ann tries while the reward is still open; after Bea's acceptance a refusal would not show
    // that ownership was checked.
    EXPECT_FALSE(Call(endpoint::kAcceptTournamentReward,
                      MakeAcceptRewardRequest(bea.tournament->tournamentId, annId, bea.tournament->rewardId))
                     .Accepted())
        << "a reward belongs to its player";
    const Reply accepted = Call(endpoint::kAcceptTournamentReward, accept);
    EXPECT_TRUE(accepted.Accepted()) << accepted.Text();
    EXPECT_FALSE(Call(endpoint::kAcceptTournamentReward, accept).Accepted()) << "accepted once only";
    ASSERT_TRUE(Join(bea, Device("BBBB-0002")));
    // Zero or a negative id means that no reward is waiting.
    EXPECT_LE(bea.tournament->rewardId, 0) << "an accepted reward is not offered again";
}

TEST_P(ScoreServerWire, UrlEncodedAndMultipartFormsBothReachTheServer) {
    // Pads the device model so the compact join text is `length` bytes long.
    auto joinOfLength = [](std::size_t length) {
        // Nothing here differs between the two requests but the padding, so both name the same
        // device.
        JoinRequestFields fields;
        fields.deviceId = "cccc0003";
        fields.avatar = 3;
        // Measures the text without padding; each plain 'x' then adds exactly one byte. The wanted
        // length must not be below this base, or the unsigned subtraction wraps around.
        const std::size_t base = WireClient::PrintCompact(MakeJoinRequest(fields)).size();
        fields.deviceModel += std::string(length - base, 'x');
        return MakeJoinRequest(fields);
    };
    // Base64 turns each started group of 3 bytes into 4 characters: 192 bytes are 64 groups and
    // give 256, while 193 need a 65th group and give 260. These are neighbouring sizes on either
    // side of the switch between form kinds.
    const auto small = joinOfLength(192);
    const auto large = joinOfLength(193);
    // Checks the sizes and kinds before anything is sent, so a moved limit fails here and not as
    // two posts of the same kind.
    ASSERT_EQ(WireClient::BuildPost("u", small).fieldValue.size(), 256u);
    ASSERT_EQ(WireClient::BuildPost("u", small).kind, platform::FormKind::UrlEncoded);
    ASSERT_EQ(WireClient::BuildPost("u", large).fieldValue.size(), 260u);
    ASSERT_EQ(WireClient::BuildPost("u", large).kind, platform::FormKind::Multipart);

    const Reply a = Call(endpoint::kJoinTournament, small);
    const Reply b = Call(endpoint::kJoinTournament, large);
    ASSERT_TRUE(a.Accepted()) << a.Text();
    ASSERT_TRUE(b.Accepted()) << b.Text();
    // The same user id from both shows that the server read the device id out of either form.
    EXPECT_EQ(a.answer.ReadTournamentUser("user_data")->userId,
              b.answer.ReadTournamentUser("user_data")->userId);
}

TEST_P(ScoreServerWire, RefusalsAreNotAcceptedAndMalformedFormsComeBackAbsent) {
    Player p;
    ASSERT_TRUE(Join(p, Device("DDDD-0004")));
    const std::int32_t id = p.user->userId;
    const std::int32_t tid = p.tournament->tournamentId;
    // Well-formed requests, each meant to break one rule. The database is fresh and holds only
    // this player, so 1, or 2 when the player has id 1, belongs to nobody, and tid + 1000 names no
    // tournament.
    const std::pair<std::string_view, nlohmann::ordered_json> refused[] = {
        {endpoint::kFinishTournament, MakeFinishRequest(tid, id, 100)},       // below the floor
        {endpoint::kFinishTournament, MakeFinishRequest(tid, id, 90000000)},  // longer than since the join
        {endpoint::kFinishTournament, MakeFinishRequest(tid, id == 1 ? 2 : 1, 900)},  // unknown player
        {endpoint::kGetLeaderboard, MakeLeaderboardRequest(tid, id, -1)},
        {endpoint::kSetNickName, MakeSetNickNameRequest(id, "   ")},
        {endpoint::kRefreshTournamentRank, MakeUserTournamentRequest(id, tid + 1000)},
    };
    for (const auto& [path, fields] : refused) {
        const Reply reply = Call(path, fields);
        // Holds for an absent body as well as for one that carries a refusal; the text in the
        // message shows which it was.
        EXPECT_FALSE(reply.Accepted())
            << path << " " << WireClient::PrintCompact(fields) << " -> " << reply.Text();
    }
    // Not a request object at all: the server refuses, and the game sees a failure.
    const Reply notObject = Call(endpoint::kJoinTournament, nlohmann::ordered_json::array({1, 2}));
    EXPECT_FALSE(notObject.Accepted()) << notObject.Text();
    // The fields are valid here, so only the path can cause the failure. The check is stricter
    // than the ones above: no body at all may reach the caller.
    const Reply unknownPath = Call("/tournament/no_such_endpoint", MakeUserTournamentRequest(id, tid));
    EXPECT_FALSE(unknownPath.body.has_value()) << "HTTP 404 is a failure: " << unknownPath.Text();
}

// The values serve twice: SetUp compares them to choose the backend, and they end the test names,
// where only letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreServerWire, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
