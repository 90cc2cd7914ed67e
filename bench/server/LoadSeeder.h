#pragma once

#include <cstdint>
#include <string>

#include "LoadPopulation.h"

// Writes a load population straight into the server's tables (players, devices and
// entries of one tournament) in one transaction: bulk inserts on SQLite, COPY on
// PostgreSQL. The server must be stopped meanwhile and its migrations applied. Also
// moves the tournament's start three hours back, so that the seeded scores and the
// driver's later ones are not longer than the time since the players joined.
class LoadSeeder {
public:
    // `db` is "sqlite:PATH" or a "postgresql://" URL. Returns an empty text on success,
    // else what failed.
    [[nodiscard]] static std::string Seed(const std::string& db, const LoadPopulation& population,
                                          std::int32_t tournamentId, std::int64_t nowMs);

    // The id of the tournament running at nowMs, or 0 (and the reason in `error`).
    [[nodiscard]] static std::int32_t RunningTournament(const std::string& db, std::int64_t nowMs,
                                                        std::string& error);

private:
    static std::string SeedSqlite(const std::string& path, const LoadPopulation& population,
                                  std::int32_t tournamentId, std::int64_t nowMs);
    static std::string SeedPostgres(const std::string& url, const LoadPopulation& population,
                                    std::int32_t tournamentId, std::int64_t nowMs);
};
