#include <gtest/gtest.h>

#include "app/ServerSettings.h"

namespace {

using nlohmann::json;

TEST(ServerSettings, DefaultsAreUsable) {
    const ServerSettings settings;
    EXPECT_TRUE(settings.Problems().empty());
    EXPECT_EQ(settings.db, "sqlite:quillmere.db");
    EXPECT_EQ(settings.tournamentSeconds, 86400);
    EXPECT_EQ(settings.leaderboardPageSize, 50);
    EXPECT_EQ(settings.rewardRanks, 3);
    EXPECT_EQ(settings.remoteConfig.size(), 10u);
}

TEST(ServerSettings, FileOverridesAndRefusesUnknownOrMistyped) {
    ServerSettings settings;
    settings.Merge(json::parse(R"({"tournamentSeconds":600,"roundBands":[[1,5],[1,5],[1,5],[1,5],[1,5]],
                                   "remoteConfig":{"ADS_TIME_LIMIT":30}})"));
    EXPECT_EQ(settings.tournamentSeconds, 600);
    EXPECT_EQ(settings.roundBands[4].second, 5);
    EXPECT_EQ(settings.remoteConfig["ADS_TIME_LIMIT"], 30);
    EXPECT_EQ(settings.remoteConfig["REVIEW_POPUP_LEVEL"], 20);
    EXPECT_TRUE(settings.Problems().empty());

    const char* bad[] = {R"({"tournamentSecond":600})",
                         R"({"tournamentSeconds":"600"})",
                         R"({"roundBands":[[1]]})",
                         R"({"remoteConfig":{"ADS_BANNER_ENABLED":1}})",
                         R"({"remoteConfig":{"NOT_A_KEY":1}})",
                         R"({"accessLog":"yes"})",
                         R"({"ranksReplicas":"redis://127.0.0.1:6380"})",
                         R"({"ranksReplicas":[6380]})",
                         "[]"};
    for (const char* text : bad) {
        ServerSettings s;
        EXPECT_THROW(s.Merge(json::parse(text)), std::runtime_error) << text;
    }
}

TEST(ServerSettings, ProblemsNameWhatIsWrong) {
    ServerSettings settings;
    settings.roundBands = {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}};  // only two levels for five rounds
    settings.leaderboardPageSize = 0;
    const auto problems = settings.Problems();
    ASSERT_EQ(problems.size(), 4u);  // rounds 3, 4 and 5, and the page size
    EXPECT_NE(problems[0].find("round 3"), std::string::npos);
}

TEST(ServerSettings, ReadReplicasNeedRedisRanksAndRedisAddresses) {
    ServerSettings settings;
    settings.Merge(json::parse(R"({"ranksReplicas":["redis://127.0.0.1:6380","redis://127.0.0.1:6381"]})"));
    ASSERT_EQ(settings.ranksReplicas.size(), 2u);
    EXPECT_EQ(settings.ToJson()["ranksReplicas"][1], "redis://127.0.0.1:6381");
    ASSERT_EQ(settings.Problems().size(), 1u);  // the ranks are still in memory
    EXPECT_NE(settings.Problems()[0].find("ranksReplicas need the ranks in Redis"), std::string::npos);

    settings.db = "postgresql://qm@127.0.0.1/quillmere";
    settings.ranks = "redis://127.0.0.1:6379";
    EXPECT_TRUE(settings.Problems().empty());
    settings.ranksReplicas = {"http://127.0.0.1:6380", "redis://127.0.0.1:6379"};
    const auto problems = settings.Problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("http://127.0.0.1:6380 is not redis://"), std::string::npos);
    EXPECT_NE(problems[1].find("is the primary"), std::string::npos);
}

}  // namespace

TEST(ServerSettings, PrintedSettingsMaskThePasswordsInAddresses) {
    ServerSettings settings;
    settings.db = "postgresql://qm:pg-secret@127.0.0.1/quillmere";
    settings.ranks = "redis://:redis-secret@127.0.0.1:6379/2";
    settings.ranksReplicas = {"redis://:replica-secret@127.0.0.1:6380", "redis://127.0.0.1:6381"};
    const std::string printed = settings.ToJson().dump();
    for (const char* secret : {"pg-secret", "redis-secret", "replica-secret"})
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " printed in " << printed;
    EXPECT_EQ(settings.ToJson()["db"], "postgresql://qm:***@127.0.0.1/quillmere");
    EXPECT_EQ(settings.ToJson()["ranks"], "redis://:***@127.0.0.1:6379/2");
    EXPECT_EQ(settings.ToJson()["ranksReplicas"][1], "redis://127.0.0.1:6381");
    EXPECT_EQ(settings.db, "postgresql://qm:pg-secret@127.0.0.1/quillmere");  // only the print is masked
}
