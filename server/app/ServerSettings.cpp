/*
 * Fills the settings from a JSON file, checks them and writes them out again. LoadFile parses the
 * file and hands the object to Merge, which overwrites just the members that are present, so
 * earlier values stay as defaults. Merge checks names, types and the int32 range and throws at the
 * first mistake; limits and relations between settings are left to Problems, which
 * ServerApp::Start asks before it opens anything. A new setting needs its name in the known list,
 * a read in Merge, a line in ToJson and, where it has limits, a check in Problems.
 */
#include "app/ServerSettings.h"

#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>

#include "db/MaskedUrl.h"
#include "rank/RankScoreCodec.h"
#include "rank/RedisUrl.h"

namespace {

using nlohmann::json;

// isBool chooses the one JSON type accepted for the key: true or false when set, an integer
// otherwise.
struct RemoteKey {
    const char* name;
    bool isBool;
};

// The game's remote-config keys, in the game's order.
constexpr RemoteKey kRemoteKeys[] = {
    {"ADS_LAUNCH_TIME_LIMIT", false},
    {"ADS_TIME_LIMIT", false},
    {"ADS_PLAY_COUNT_LIMIT", false},
    {"ADS_BANNER_ENABLED", true},
    {"ADS_GAME_INTERSTITIAL_ENABLED", true},
    {"ADS_TOURNAMENT_INTERSTITIAL_ENABLED", true},
    {"ADS_FOCUS_INTERSTITIAL_ENABLED", true},
    {"TUTORIAL_ADS_FREE_LEVEL", false},
    {"REVIEW_POPUP_ID", false},
    {"REVIEW_POPUP_LEVEL", false},
};

// Shared by the readers and Merge. It never returns, so the code after a failed check may rely on
// the value having the right type.
[[noreturn]] void Wrong(const std::string& member, const std::string& why) {
    throw std::runtime_error("setting \"" + member + "\" " + why);
}

// A missing member leaves target as it was, and the other readers do the same. Only JSON integers
// pass: 5 is taken, while 5.0 and "5" are refused.
void ReadInt(const json& file, const char* member, std::int32_t& target) {
    const auto found = file.find(member);
    if (found == file.end()) return;
    if (!found->is_number_integer()) Wrong(member, "must be an integer");
    const auto value = found->get<std::int64_t>();
    // The value is compared while still 64 bits wide; 3000000000 is refused here, where a direct
    // read as int32 would silently change it.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        Wrong(member, "is outside int32");
    }
    target = static_cast<std::int32_t>(value);
}

void ReadDouble(const json& file, const char* member, double& target) {
    const auto found = file.find(member);
    if (found == file.end()) return;
    if (!found->is_number()) Wrong(member, "must be a number");
    target = found->get<double>();
}

void ReadString(const json& file, const char* member, std::string& target) {
    const auto found = file.find(member);
    if (found == file.end()) return;
    if (!found->is_string()) Wrong(member, "must be a string");
    target = found->get<std::string>();
}

void ReadBool(const json& file, const char* member, bool& target) {
    const auto found = file.find(member);
    if (found == file.end()) return;
    if (!found->is_boolean()) Wrong(member, "must be true or false");
    target = found->get<bool>();
}

}  // namespace

void ServerSettings::Merge(const json& file) {
    if (!file.is_object()) throw std::runtime_error("the settings file must hold a JSON object");
    // Names accepted at the top level of the file. A setting that is read below but missing from
    // this set can never be loaded, because the loop after it refuses the key first.
    static const std::set<std::string> known = {"listen",
                                                "db",
                                                "tournamentSeconds",
                                                "levelMin",
                                                "levelMax",
                                                "roundBands",
                                                "refreshTime",
                                                "leaderboardPageSize",
                                                "rewardRanks",
                                                "scoreFloorPerRound",
                                                "scoreSlackSeconds",
                                                "graceSeconds",
                                                "rateLimitPerSecond",
                                                "rateLimitBurst",
                                                "maxBodyBytes",
                                                "httpThreads",
                                                "dbReaders",
                                                "dbWriters",
                                                "writeBatchMax",
                                                "rebuildBatch",
                                                "adminPollMs",
                                                "logLevel",
                                                "accessLog",
                                                "remoteConfig",
                                                "ranks",
                                                "ranksPrefix",
                                                "ranksWaitSeconds",
                                                "ranksReplicas",
                                                "trustedProxies",
                                                "maxHeaderBytes",
                                                "maxHeaders",
                                                "headerTimeoutMs",
                                                "bodyTimeoutMs",
                                                "idleTimeoutMs",
                                                "writeTimeoutMs",
                                                "maxConnections",
                                                "maxConnectionsPerAddress",
                                                "listenBacklog",
                                                "stopGraceMs",
                                                "accessLogMaxMegabytes",
                                                "accessLogFiles",
                                                "unknownIdSlowSeconds",
                                                "unknownIdPenaltySeconds",
                                                "unknownIdPerSecond",
                                                "unknownIdBurst",
                                                "accessLogFile"};
    // Runs before the first assignment, so a misspelt name such as "levelmax" fails while the
    // settings are still untouched. A wrong type further down is found later, when the members
    // read before it have already been replaced.
    for (const auto& [key, value] : file.items()) {
        if (!known.contains(key)) Wrong(key, "is not a known setting");
    }
    ReadString(file, "listen", listen);
    ReadString(file, "db", db);
    ReadInt(file, "tournamentSeconds", tournamentSeconds);
    ReadInt(file, "levelMin", levelMin);
    ReadInt(file, "levelMax", levelMax);
    // A given list replaces the previous bands as a whole, and an empty array therefore removes
    // them. The number of bands is checked in Problems, not here.
    if (const auto found = file.find("roundBands"); found != file.end()) {
        if (!found->is_array()) Wrong("roundBands", "must be an array of [first, last] pairs");
        roundBands.clear();
        for (const auto& band : *found) {
            // The size is tested before band[0] and band[1] are looked at, since reading past the
            // end of a const array is undefined in this JSON library.
            if (!band.is_array() || band.size() != 2 || !band[0].is_number_integer() ||
                !band[1].is_number_integer()) {
                Wrong("roundBands", "must be an array of [first, last] integer pairs");
            }
            roundBands.emplace_back(band[0].get<std::int32_t>(), band[1].get<std::int32_t>());
        }
    }
    ReadInt(file, "refreshTime", refreshTime);
    ReadInt(file, "leaderboardPageSize", leaderboardPageSize);
    ReadInt(file, "rewardRanks", rewardRanks);
    ReadInt(file, "scoreFloorPerRound", scoreFloorPerRound);
    ReadInt(file, "scoreSlackSeconds", scoreSlackSeconds);
    ReadInt(file, "graceSeconds", graceSeconds);
    ReadDouble(file, "rateLimitPerSecond", rateLimitPerSecond);
    ReadDouble(file, "rateLimitBurst", rateLimitBurst);
    ReadInt(file, "maxBodyBytes", maxBodyBytes);
    ReadInt(file, "httpThreads", httpThreads);
    ReadInt(file, "dbReaders", dbReaders);
    ReadInt(file, "dbWriters", dbWriters);
    ReadInt(file, "writeBatchMax", writeBatchMax);
    ReadInt(file, "rebuildBatch", rebuildBatch);
    ReadInt(file, "adminPollMs", adminPollMs);
    ReadString(file, "logLevel", logLevel);
    ReadBool(file, "accessLog", accessLog);
    ReadString(file, "ranks", ranks);
    ReadString(file, "ranksPrefix", ranksPrefix);
    ReadInt(file, "ranksWaitSeconds", ranksWaitSeconds);
    // Replaces the whole list, as roundBands does. Only the element type is checked here; whether
    // each address can be parsed is a question for Problems.
    if (const auto found = file.find("ranksReplicas"); found != file.end()) {
        if (!found->is_array()) Wrong("ranksReplicas", "must be an array of redis:// addresses");
        ranksReplicas.clear();
        for (const auto& url : *found) {
            if (!url.is_string()) Wrong("ranksReplicas", "must be an array of redis:// address strings");
            ranksReplicas.push_back(url.get<std::string>());
        }
    }
    if (const auto found = file.find("trustedProxies"); found != file.end()) {
        if (!found->is_array()) Wrong("trustedProxies", "must be an array of addresses");
        trustedProxies.clear();
        for (const auto& address : *found) {
            if (!address.is_string()) Wrong("trustedProxies", "must be an array of address strings");
            trustedProxies.push_back(address.get<std::string>());
        }
    }
    ReadInt(file, "maxHeaderBytes", maxHeaderBytes);
    ReadInt(file, "maxHeaders", maxHeaders);
    ReadInt(file, "headerTimeoutMs", headerTimeoutMs);
    ReadInt(file, "bodyTimeoutMs", bodyTimeoutMs);
    ReadInt(file, "idleTimeoutMs", idleTimeoutMs);
    ReadInt(file, "writeTimeoutMs", writeTimeoutMs);
    ReadInt(file, "maxConnections", maxConnections);
    ReadInt(file, "maxConnectionsPerAddress", maxConnectionsPerAddress);
    ReadInt(file, "listenBacklog", listenBacklog);
    ReadInt(file, "stopGraceMs", stopGraceMs);
    ReadInt(file, "accessLogMaxMegabytes", accessLogMaxMegabytes);
    ReadInt(file, "accessLogFiles", accessLogFiles);
    ReadInt(file, "unknownIdSlowSeconds", unknownIdSlowSeconds);
    ReadInt(file, "unknownIdPenaltySeconds", unknownIdPenaltySeconds);
    ReadDouble(file, "unknownIdPerSecond", unknownIdPerSecond);
    ReadDouble(file, "unknownIdBurst", unknownIdBurst);
    ReadString(file, "accessLogFile", accessLogFile);
    // Unlike the lists above, this object is merged key by key: a file holding only
    // REVIEW_POPUP_ID changes that entry and keeps the others.
    if (const auto found = file.find("remoteConfig"); found != file.end()) {
        if (!found->is_object()) Wrong("remoteConfig", "must be an object");
        for (const auto& [key, value] : found->items()) {
            const RemoteKey* match = nullptr;
            for (const RemoteKey& candidate : kRemoteKeys) {
                if (key == candidate.name) match = &candidate;
            }
            if (match == nullptr) Wrong("remoteConfig." + key, "is not a remote-config key");
            // The table decides the type: ADS_BANNER_ENABLED takes true but not 1, ADS_TIME_LIMIT
            // takes 60 but not "60".
            if (match->isBool ? !value.is_boolean() : !value.is_number_integer()) {
                Wrong("remoteConfig." + key, match->isBool ? "must be true or false" : "must be an integer");
            }
            remoteConfig[key] = value;
        }
    }
}

void ServerSettings::LoadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read settings file " + path);
    // With exceptions off, a syntax error yields a discarded value, which the next line turns into
    // a message naming the file. Comments in the file are skipped, although plain JSON has none.
    const json file = json::parse(in, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (file.is_discarded()) throw std::runtime_error("settings file " + path + " is not valid JSON");
    // Puts the path in front of the message, so that a wrong member reads like: server.json:
    // setting "levelMin" must be an integer.
    try {
        Merge(file);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

// Returns one text for each broken rule, and an empty list when no rule is broken. Going on after
// the first problem lets the operator correct everything in one go; the code below must therefore
// cope with values that have already failed a check.
std::vector<std::string> ServerSettings::Problems() const {
    std::vector<std::string> problems;
    auto need = [&](bool ok, const std::string& text) {
        if (!ok) problems.push_back(text);
    };
    need(tournamentSeconds >= 60, "tournamentSeconds must be at least 60");
    need(levelMin >= 1 && levelMin <= levelMax, "levelMin must be at least 1 and not above levelMax");
    // Three bands, say, are reported here, yet the loop below still runs and uses the full level
    // range for rounds four and five.
    need(roundBands.empty() || roundBands.size() == 5,
         "roundBands must hold five bands (or none for the whole range)");
    // Five distinct levels must exist: greedily pick the lowest free level of each band.
    std::set<std::int32_t> picked;
    for (std::size_t round = 0; round < 5; ++round) {
        std::int32_t first = levelMin;
        std::int32_t last = levelMax;
        // Rounds without a band use levelMin to levelMax. Otherwise the band is cut to that range:
        // [5, 50] with levels 1 to 20 leaves 5 to 20, and [30, 40] leaves an empty range that the
        // loop never enters.
        if (round < roundBands.size()) {
            first = std::max(first, roundBands[round].first);
            last = std::min(last, roundBands[round].second);
        }
        bool found = false;
        for (std::int32_t level = first; level <= last && !found; ++level) {
            // insert reports false for a level that an earlier round took. With no bands and
            // levels 1 to 4, the first four rounds pick 1, 2, 3 and 4, and round 5 finds nothing
            // and is reported.
            if (picked.insert(level).second) found = true;
        }
        need(found, "round " + std::to_string(round + 1) +
                        " has no free level in its band within levelMin..levelMax");
    }
    need(refreshTime >= 1, "refreshTime must be at least 1");
    need(leaderboardPageSize >= 1 && leaderboardPageSize <= 1000, "leaderboardPageSize must be 1 to 1000");
    need(rewardRanks >= 0, "rewardRanks must not be negative");
    need(scoreFloorPerRound >= 0, "scoreFloorPerRound must not be negative");
    need(scoreSlackSeconds >= 0, "scoreSlackSeconds must not be negative");
    need(graceSeconds >= 0, "graceSeconds must not be negative");
    need(rateLimitPerSecond > 0 && rateLimitBurst >= 1,
         "rateLimitPerSecond must be positive and rateLimitBurst at least 1");
    need(maxBodyBytes >= 1024, "maxBodyBytes must be at least 1024");
    need(httpThreads >= 1, "httpThreads must be at least 1");
    need(maxHeaderBytes >= 1024, "maxHeaderBytes must be at least 1024");
    need(maxHeaders >= 8, "maxHeaders must be at least 8");
    need(headerTimeoutMs >= 100 && bodyTimeoutMs >= 100 && idleTimeoutMs >= 100 && writeTimeoutMs >= 100,
         "headerTimeoutMs, bodyTimeoutMs, idleTimeoutMs and writeTimeoutMs must be at least 100");
    need(maxConnections >= 1, "maxConnections must be at least 1");
    need(maxConnectionsPerAddress >= 0, "maxConnectionsPerAddress must not be negative (0 = no cap)");
    need(listenBacklog >= 1, "listenBacklog must be at least 1");
    need(stopGraceMs >= 0, "stopGraceMs must not be negative");
    need(accessLogMaxMegabytes >= 1 && accessLogFiles >= 1,
         "accessLogMaxMegabytes and accessLogFiles must be at least 1");
    need(unknownIdPerSecond > 0 && unknownIdBurst >= 1 && unknownIdSlowSeconds >= 1 && unknownIdPenaltySeconds >= 1,
         "unknownIdPerSecond must be positive, unknownIdBurst, unknownIdSlowSeconds and unknownIdPenaltySeconds "
         "at least 1");
    need(dbReaders >= 1, "dbReaders must be at least 1");
    // 0 is a valid choice that leaves the number to ServerApp::Start: 1 for SQLite, 8 for
    // PostgreSQL with ranks in memory and 16 with ranks in Redis.
    need(dbWriters >= 0, "dbWriters must not be negative");
    need(writeBatchMax >= 1, "writeBatchMax must be at least 1");
    need(rebuildBatch >= 1, "rebuildBatch must be at least 1");
    // The ticker in ServerApp waits this long between rounds, so the lower bound keeps it from
    // running almost without a pause.
    need(adminPollMs >= 10, "adminPollMs must be at least 10");
    // With ranks in memory these checks are skipped, whatever the prefix or the length of a
    // tournament. The last one adds in 64 bits, as the sum of three int32 values could overflow,
    // and divides the limit by 1000 because it is in milliseconds while the settings are in
    // seconds.
    if (RanksInRedis()) {
        std::string why;
        need(RedisUrl::Parse(ranks, why).has_value(), "ranks must be memory or redis://HOST:PORT[/DB]: " + why);
        need(db.rfind("postgres", 0) == 0, "ranks in Redis need a PostgreSQL database (db postgresql://...)");
        // Braces mark the hash tag in Redis Cluster keys, so a pair inside the prefix could change
        // which slot a key falls into.
        need(!ranksPrefix.empty() && ranksPrefix.find_first_of("{} \r\n") == std::string::npos,
             "ranksPrefix must be a non-empty text without braces or spaces");
        // The Redis score holds the time a best was reached within its tournament.
        need(std::int64_t{tournamentSeconds} + graceSeconds + scoreSlackSeconds <
                 RankScoreCodec::kOffsetLimit / 1000,
             "with ranks in Redis, tournamentSeconds + graceSeconds + scoreSlackSeconds must stay below " +
                 std::to_string(RankScoreCodec::kOffsetLimit / 1000));
    }
    need(ranksReplicas.empty() || RanksInRedis(), "ranksReplicas need the ranks in Redis (ranks redis://...)");
    for (const auto& replica : ranksReplicas) {
        std::string why;
        need(RedisUrl::Parse(replica, why).has_value(),
             "ranksReplicas: " + replica + " is not redis://HOST:PORT[/DB]: " + why);
        need(replica != ranks, "ranksReplicas: " + replica + " is the primary (ranks) itself");
    }
    need(ranksWaitSeconds >= 0, "ranksWaitSeconds must not be negative");
    // The last colon separates host and port, which keeps the colons of "[::1]:8080" on the host's
    // side. ":8080" fails for want of a host and "localhost:" for want of a port. ServerApp::Start
    // splits the text the same way and counts on both parts being there.
    const auto colon = listen.rfind(':');
    need(colon != std::string::npos && colon > 0 && colon + 1 < listen.size(), "listen must be HOST:PORT");
    return problems;
}

// Built as ordered_json, so the members appear in the order written here and not sorted by name.
nlohmann::ordered_json ServerSettings::ToJson() const {
    nlohmann::ordered_json out;
    out["listen"] = listen;
    // Database and Redis addresses can carry a password, so db, ranks and each replica go through
    // MaskedUrl; a new setting that holds such an address must do the same.
    out["db"] = MaskedUrl(db);
    out["tournamentSeconds"] = tournamentSeconds;
    out["levelMin"] = levelMin;
    out["levelMax"] = levelMax;
    // Set to an array first, because without bands the loop adds nothing and the member would be
    // missing instead of []. Each band becomes a two-element array, the form Merge reads: first 1
    // and last 20 are written as [1, 20].
    out["roundBands"] = nlohmann::ordered_json::array();
    for (const auto& [first, last] : roundBands) out["roundBands"].push_back({first, last});
    out["refreshTime"] = refreshTime;
    out["leaderboardPageSize"] = leaderboardPageSize;
    out["rewardRanks"] = rewardRanks;
    out["scoreFloorPerRound"] = scoreFloorPerRound;
    out["scoreSlackSeconds"] = scoreSlackSeconds;
    out["graceSeconds"] = graceSeconds;
    out["rateLimitPerSecond"] = rateLimitPerSecond;
    out["rateLimitBurst"] = rateLimitBurst;
    out["maxBodyBytes"] = maxBodyBytes;
    out["httpThreads"] = httpThreads;
    out["dbReaders"] = dbReaders;
    out["dbWriters"] = dbWriters;
    out["writeBatchMax"] = writeBatchMax;
    out["rebuildBatch"] = rebuildBatch;
    out["adminPollMs"] = adminPollMs;
    out["logLevel"] = logLevel;
    out["accessLog"] = accessLog;
    out["accessLogFile"] = accessLogFile;
    out["accessLogMaxMegabytes"] = accessLogMaxMegabytes;
    out["accessLogFiles"] = accessLogFiles;
    out["maxHeaderBytes"] = maxHeaderBytes;
    out["maxHeaders"] = maxHeaders;
    out["headerTimeoutMs"] = headerTimeoutMs;
    out["bodyTimeoutMs"] = bodyTimeoutMs;
    out["idleTimeoutMs"] = idleTimeoutMs;
    out["writeTimeoutMs"] = writeTimeoutMs;
    out["maxConnections"] = maxConnections;
    out["maxConnectionsPerAddress"] = maxConnectionsPerAddress;
    out["listenBacklog"] = listenBacklog;
    out["stopGraceMs"] = stopGraceMs;
    out["unknownIdPerSecond"] = unknownIdPerSecond;
    out["unknownIdBurst"] = unknownIdBurst;
    out["unknownIdSlowSeconds"] = unknownIdSlowSeconds;
    out["unknownIdPenaltySeconds"] = unknownIdPenaltySeconds;
    out["remoteConfig"] = remoteConfig;
    out["ranks"] = MaskedUrl(ranks);
    out["ranksPrefix"] = ranksPrefix;
    out["ranksWaitSeconds"] = ranksWaitSeconds;
    out["ranksReplicas"] = nlohmann::ordered_json::array();
    for (const auto& replica : ranksReplicas) out["ranksReplicas"].push_back(MaskedUrl(replica));
    out["trustedProxies"] = trustedProxies;
    return out;
}
