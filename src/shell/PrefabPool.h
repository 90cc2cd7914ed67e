#pragma once

#include <string>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "shell/QeSingleton.h"

// The object templates from which popups, boards, cells, effects and tutorial layers are
// made. Each field holds a template entry name ("Templates/GAME_CELL"), set in the pool's
// own template "QeSingleton/PrefabPool"; nothing changes them afterwards.
class PrefabPool : public QeSingleton<PrefabPool> {
public:
    static constexpr std::string_view kClassName = "PrefabPool";

    std::string POPUP_ALL_STAGE_CLEAR;
    std::string POPUP_AVATAR;
    std::string POPUP_EXIT;
    std::string POPUP_GIFT;
    std::string POPUP_INTERNET;
    std::string POPUP_MORE_GAMES;
    std::string POPUP_NICKNAME;
    std::string POPUP_REVIEW;
    std::string POPUP_SETTING;
    std::string POPUP_SHOP;
    std::string POPUP_TOURNAMENT_CLEAR;
    std::string POPUP_TOURNAMENT_CLEAR_2_MIN;
    std::string POPUP_TOURNAMENT_INFO;
    std::string POPUP_TOURNAMENT_WIN;
    std::string EFFECT_HINT_FLY;
    std::string GAME_BOARD;
    std::string GAME_CELL;
    std::string GAME_CELL_FLAT;
    std::string TUTORIAL_1;
    std::string TUTORIAL_2;

    // A copy of the template `entry` (one of the fields) as the last child of `parent`
    // (nullptr: a new root). Returns nullptr, with a log line, when the field is empty or
    // the template is missing or broken.
    static engine::Node* Create(const std::string& entry, engine::Node* parent);

    // Reads the template fields from a template's properties.
    static void Apply(PrefabPool& pool, const engine::PropertyReader& reader);
};
