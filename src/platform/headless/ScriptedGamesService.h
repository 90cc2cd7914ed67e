/*
 * Stands in for a games service with plain in-memory state: a test queues sign-in answers, runs
 * the game code, then reads back what was asked. The name and id stay empty until a sign-in
 * succeeds, and nothing here signs out again. Activation and leaderboard calls are only noted and
 * change no other behaviour.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/GamesService.h"

namespace platform {

// Games service for tests: sign-in answers come from a script (true/false, in order;
// the last stays), or wait for AnswerSignIn when holding; every report is recorded.
class ScriptedGamesService final : public GamesService {
public:
    struct Score {
        std::int64_t score;
        std::string leaderboard;
    };
    struct Progress {
        std::string achievement;
        double percent;
    };

    // With no scripted answer a sign-in fails; the script is not consulted while holding is on.
    void ScriptSignIn(bool succeeds) { answers_.push_back(succeeds); }
    // With holding on, sign-ins wait for AnswerSignIn.
    bool holdSignIn = false;
    void AnswerSignIn(bool succeeds);

    // Counts attempts, held and failed ones included.
    [[nodiscard]] int signInCount() const { return signIns_; }
    [[nodiscard]] int leaderboardShown() const { return shown_; }
    [[nodiscard]] bool activated() const { return activated_; }
    // Scores are kept even when not signed in; only the report's callback then gets false.
    [[nodiscard]] const std::vector<Score>& scores() const { return scores_; }
    [[nodiscard]] const std::vector<Progress>& progress() const { return progress_; }

    void Activate() override { activated_ = true; }
    [[nodiscard]] bool IsAuthenticated() const override { return authenticated_; }
    [[nodiscard]] std::string UserName() const override { return authenticated_ ? "Scripted Player" : ""; }
    [[nodiscard]] std::string UserId() const override { return authenticated_ ? "G:1234567890" : ""; }
    void Authenticate(std::function<void(bool)> done) override;
    void ReportScore(std::int64_t score, std::string_view leaderboard, std::function<void(bool)> done) override;
    void ReportProgress(std::string_view achievement, double percent, std::function<void(bool)> done) override;
    void ShowLeaderboardUI() override { ++shown_; }

private:
    std::deque<bool> answers_;
    // Oldest first: AnswerSignIn takes one from the front per call. Entries may be null functions.
    std::deque<std::function<void(bool)>> waiting_;
    std::vector<Score> scores_;
    std::vector<Progress> progress_;
    bool authenticated_ = false;
    bool activated_ = false;
    int signIns_ = 0;
    int shown_ = 0;
};

}  // namespace platform
