#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "service/Clock.h"

class Database;

// Operator commands on a database, safe while a server serves it: they write through
// ordinary transactions and note each change in the admin log, which the server picks
// up within its poll interval. Each returns a process exit code and prints to `out`
// (results) or `err` (refusals).
class AdminCommand {
public:
    AdminCommand(Database& database, const Clock& clock, std::ostream& out, std::ostream& err);

    int ListTournaments();
    int ShowPlayer(std::int32_t userId);
    // Ends the running tournament now; the server closes it after the grace period.
    int EndTournament();
    int RenamePlayer(std::int32_t userId, const std::string& name);
    // Hidden players keep their data but appear in no leaderboard and get no reward.
    int HidePlayer(std::int32_t userId, bool hidden);

private:
    [[nodiscard]] bool SchemaReady();

    Database& database_;
    const Clock& clock_;
    std::ostream& out_;
    std::ostream& err_;
};
