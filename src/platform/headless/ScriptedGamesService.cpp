/*
 * Answers sign-ins and keeps reports in memory, so a test decides each outcome. Authenticate
 * replies at once from the script or parks its callback for AnswerSignIn. Either way a success
 * sets a signed-in flag that later failures do not clear, and the report methods pass that flag to
 * their callbacks.
 */
#include "platform/headless/ScriptedGamesService.h"

namespace platform {

void ScriptedGamesService::Authenticate(std::function<void(bool)> done) {
    ++signIns_;
    if (holdSignIn) {
        waiting_.push_back(std::move(done));
        return;
    }
    bool ok = false;
    if (!answers_.empty()) {
        ok = answers_.front();
        // With answers false, true, three calls yield false, true, true, since the final entry is
        // kept.
        if (answers_.size() > 1) answers_.pop_front();
    }
    authenticated_ = authenticated_ || ok;
    if (done) done(ok);
}

void ScriptedGamesService::AnswerSignIn(bool succeeds) {
    if (waiting_.empty()) return;
    auto done = std::move(waiting_.front());
    // Removed before the call, so a callback that signs in again queues behind the others.
    waiting_.pop_front();
    authenticated_ = authenticated_ || succeeds;
    if (done) done(succeeds);
}

void ScriptedGamesService::ReportScore(std::int64_t score, std::string_view leaderboard,
                                       std::function<void(bool)> done) {
    scores_.push_back({score, std::string(leaderboard)});
    if (done) done(authenticated_);
}

void ScriptedGamesService::ReportProgress(std::string_view achievement, double percent,
                                          std::function<void(bool)> done) {
    progress_.push_back({std::string(achievement), percent});
    if (done) done(authenticated_);
}

}  // namespace platform
