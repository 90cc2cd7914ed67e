#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "board/Stage.h"
#include "player/TournamentRecords.h"
#include "shell/QeSingleton.h"

// The one record of the player and of the current run: the level being played, the
// level on the board, the tournament records, the screen shown and the counters the
// board and the game screen share. Hints and volumes live in the preference store and
// are read and written through on every access; nothing else here is saved.
class GameData : public QeSingleton<GameData> {
public:
    static constexpr std::string_view kClassName = "GameData";

    enum class Screen : std::int32_t {
        Door = 0,
        LevelMap = 1,
        ClassicGame = 2,
        TournamentRank = 3,
        TournamentGame = 4,
    };

    std::int32_t stage = 0;                        // classic level being played, 1-based
    std::optional<Stage> currentStageData;         // the level on the board
    std::optional<TournamentData> tournamentData;  // the running tournament
    std::int32_t tournamentRefreshTime = 100000;   // seconds between rank refreshes
    std::optional<TournamentUser> userData;        // the local player's profile
    Screen currentGameMode = Screen::Door;
    std::int32_t flowCount = 0;   // solution lines linked on the board
    bool IsGameFinished = false;  // the board ignores touches while true

    // Hints owned ("hint", default 3). The setter writes and then flushes the store.
    [[nodiscard]] std::int32_t HintCount() const;
    void SetHintCount(std::int32_t value);

    // Volumes in percent ("BgmVolumn" / "SoundFxVolumn", default 100). The setters
    // truncate toward zero, store the integer and pass it to the player's SetVolumn;
    // they do not flush.
    [[nodiscard]] float BgmVolumn() const;
    void SetBgmVolumn(float value);
    [[nodiscard]] float SoundFxVolumn() const;
    void SetSoundFxVolumn(float value);

private:
    [[nodiscard]] std::int32_t ReadInt(std::string_view key, std::int32_t fallback) const;
    void WriteInt(std::string_view key, std::int32_t value) const;
};
