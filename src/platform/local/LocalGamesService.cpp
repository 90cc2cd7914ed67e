/*
 * Keeps one player's profile in memory and mirrors it to a JSON file. Load fills the profile at
 * most once; Authenticate builds on it, creates an identity if there is none and opens the way for
 * ReportScore and ReportProgress, which answer false before sign-in. Both keep only improvements
 * and call Save when something improved. Their callbacks run before the method returns, and true
 * means the report was accepted, not that the file was written.
 */
#include "platform/local/LocalGamesService.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <random>

#include "platform/local/DurableFile.h"

namespace platform {

LocalGamesService::LocalGamesService(std::filesystem::path file, std::string playerName, ShowScreen showScreen)
    : file_(std::move(file)), defaultName_(std::move(playerName)), showScreen_(std::move(showScreen)) {}

void LocalGamesService::Load() {
    if (loaded_) return;
    // Set before reading, so a missing or unreadable file is not tried again and a later call
    // cannot overwrite newer values in memory.
    loaded_ = true;
    if (file_.empty()) return;
    const auto text = DurableFile::Read(file_);
    if (!text) return;
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // below.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
        spdlog::warn("games profile {} is not readable; a new one is made at the next sign-in", file_.string());
        return;
    }
    profile_.playerId = json.value("playerId", "");
    profile_.playerName = json.value("playerName", "");
    if (const auto scores = json.find("bestScores"); scores != json.end() && scores->is_object()) {
        for (const auto& [id, score] : scores->items()) {
            // Entries of another type are skipped one by one, so a single odd score does not cost
            // the others.
            if (score.is_number_integer()) profile_.bestScores[id] = score.get<std::int64_t>();
        }
    }
    if (const auto achievements = json.find("achievements"); achievements != json.end() && achievements->is_object()) {
        for (const auto& [id, percent] : achievements->items()) {
            // Keeps the 0 to 100 range for values from the file too: a stored 250 becomes 100.
            if (percent.is_number()) profile_.achievements[id] = std::clamp(percent.get<double>(), 0.0, 100.0);
        }
    }
}

void LocalGamesService::Save() {
    if (file_.empty()) return;
    nlohmann::ordered_json out;
    out["playerId"] = profile_.playerId;
    out["playerName"] = profile_.playerName;
    out["bestScores"] = profile_.bestScores;
    out["achievements"] = profile_.achievements;
    std::string error;
    if (DurableFile::Write(file_, out.dump(2) + "\n", &error)) {
        // A success re-arms the warning, so each new run of failures logs one line.
        saveFailed_ = false;
        return;
    }
    if (!saveFailed_) spdlog::warn("games profile not saved ({}); it lives in memory for this run", error);
    saveFailed_ = true;
}

void LocalGamesService::Activate() { Load(); }

void LocalGamesService::Authenticate(std::function<void(bool)> done) {
    Load();
    // An empty id means that no profile was loaded. An existing one keeps its id and name, even if
    // defaultName_ has changed since.
    if (profile_.playerId.empty()) {
        std::random_device device;
        // Two random values of eight hex digits each give "local:" followed by 16 digits.
        profile_.playerId = fmt::format("local:{:08x}{:08x}", device(), device());
        profile_.playerName = defaultName_.empty() ? "Player" : defaultName_;
        Save();
    }
    // Set before the callback, so that UserName and UserId already answer inside it.
    signedIn_ = true;
    if (done) done(true);
}

void LocalGamesService::ReportScore(std::int64_t score, std::string_view leaderboard,
                                    std::function<void(bool)> done) {
    if (!signedIn_) {
        if (done) done(false);
        return;
    }
    const std::string id(leaderboard);
    const auto found = profile_.bestScores.find(id);
    // The end() test lets a first score in even if it is zero or negative. With a best of 500, a
    // report of 450 or 500 writes nothing, and 620 replaces it and saves.
    if (found == profile_.bestScores.end() || score > found->second) {
        profile_.bestScores[id] = score;
        Save();
    }
    if (done) done(true);
}

void LocalGamesService::ReportProgress(std::string_view achievement, double percent,
                                       std::function<void(bool)> done) {
    if (!signedIn_) {
        if (done) done(false);
        return;
    }
    const std::string id(achievement);
    const double clamped = std::clamp(percent, 0.0, 100.0);
    // Indexing adds an unknown achievement at 0, so a first report of 0 saves nothing. With 40
    // stored, 30 is ignored and 120, clamped to 100, is saved.
    if (clamped > profile_.achievements[id]) {
        profile_.achievements[id] = clamped;
        Save();
    }
    if (done) done(true);
}

void LocalGamesService::ShowLeaderboardUI() {
    // The screen can be opened before sign-in, so the stored profile is loaded here as well.
    Load();
    if (showScreen_) showScreen_(profile_);
}

}  // namespace platform
