/*
 * Takes a snapshot of the running game as JSON. Build goes through a table of named readers and
 * stores what each returns; the ordered JSON type keeps the table's order in the output. Readers
 * take their values from the game's shared objects or by walking the visible nodes of the world.
 * None depends on another's result, so a row can be added or moved without touching the rest.
 */
#include "app/StateReport.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "app/ScreenQuery.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/Image.h"
#include "game/Door.h"
#include "game/StageButton.h"
#include "game/StageScroll.h"
#include "platform/PreferenceStore.h"
#include "player/GameData.h"
#include "player/PrefKeys.h"
#include "shell/Indicator.h"
#include "shell/QePopup.h"
#include "tournament/TournamentClient.h"
#include "tournament/TournamentScroll.h"

namespace {

using Json = nlohmann::ordered_json;

std::string ModeName(GameData::Screen screen) {
    switch (screen) {
        case GameData::Screen::Door: return "Door";
        case GameData::Screen::LevelMap: return "LevelMap";
        case GameData::Screen::ClassicGame: return "ClassicGame";
        case GameData::Screen::TournamentRank: return "TournamentRank";
        case GameData::Screen::TournamentGame: return "TournamentGame";
    }
    // Reached for a value without a case, which is then reported as its number. Leaving out a
    // default lets the compiler warn when a new screen is not handled.
    return std::to_string(static_cast<int>(screen));
}

Json Scene(engine::World& world) {
    for (const engine::Node* root : world.roots()) {
        // A root about to be destroyed can still be in the list, so it is passed over; with no
        // other root left the name is empty.
        if (!root->survivesSceneSwitch && !root->destroyPending()) return root->name();
    }
    return "";
}

Json Mode(engine::World& /*world*/) { return ModeName(GameData::Instance()->currentGameMode); }

Json DoorOpen(engine::World& /*world*/) { return Door::Instance != nullptr && Door::Instance->isDoorOpened; }

// The door's progress bar: its fill and the LED's slot (null without a door).
Json DoorBar(engine::World& /*world*/) {
    const Door* door = Door::Instance;
    if (door == nullptr) return nullptr;
    Json bar = Json::object();
    // A missing bar image reads 0, the same as an empty bar.
    bar["fill"] = door->imgLevelBar != nullptr ? door->imgLevelBar->fillAmount : 0.0F;
    // Stays -1 when there is no LED or when its parent is none of the slots.
    int slot = -1;
    if (door->levelLed != nullptr && door->levelLedParent != nullptr) {
        for (std::size_t i = 0; i < door->levelLedParent->childCount(); ++i) {
            // The LED is a child of the slot it sits in, so its parent is compared with each slot
            // in turn: under the third one the result is 2.
            if (door->levelLed->parent() == door->levelLedParent->child(i)) slot = static_cast<int>(i);
        }
    }
    bar["ledSlot"] = slot;
    return bar;
}

// The level map on screen: its levels cleared and the level its buttons draw as current
// (0 while it is not listed or not in sight); null while no map shows.
Json Map(engine::World& world) {
    StageScroll* map = StageScroll::Shown(world);
    if (map == nullptr) return nullptr;
    Json state = Json::object();
    state["lastClear"] = map->lastClear;
    state["levels"] = map->Data.size();
    std::int32_t current = 0;
    // Walks visible nodes only, so a current button out of sight leaves 0. Should several be drawn
    // as current, the last in draw order counts.
    ScreenQuery::ForEachVisible(world, [&](engine::Node& node) {
        const auto* button = node.GetComponent<StageButton>();
        if (button != nullptr && button->lastStageType == StageButton::StageType::Current) current = button->level;
    });
    state["current"] = current;
    return state;
}

Json Popups(engine::World& /*world*/) {
    // Made an array at once, so that no popups gives [] and not null.
    Json list = Json::array();
    for (const QePopup* popup : QePopup::listPopup()) list.push_back(popup->templateName());
    return list;
}

// Exists is asked first, so that making a report does not reach for an indicator that is not
// there.
Json IndicatorShown(engine::World& /*world*/) { return Indicator::Exists() && Indicator::Instance()->IsActive(); }

Json StageNumber(engine::World& /*world*/) { return GameData::Instance()->stage; }

Json LastStage(engine::World& world) {
    // Without a preference store the report falls back on the same default that is passed to the
    // lookup.
    return world.prefs != nullptr ? world.prefs->GetInt(PrefKeys::LastStage, PrefKeys::LastStageDefault)
                                  : PrefKeys::LastStageDefault;
}

Json Hints(engine::World& /*world*/) { return GameData::Instance()->HintCount(); }

Json Labels(engine::World& world) {
    Json labels = Json::object();
    ScreenQuery::ForEachVisible(world, [&](engine::Node& node) {
        // A label switched off on a visible node is left out. When a name comes up again, its text
        // is replaced but the key keeps its first position.
        if (const auto* label = node.GetComponent<engine::Label>(); label != nullptr && label->enabled()) {
            labels[node.name()] = label->text;  // later in draw order = on top: it wins
        }
    });
    return labels;
}

Json Visible(engine::World& world) {
    std::vector<std::string> names;
    ScreenQuery::ForEachVisible(world, [&](engine::Node& node) {
        // Keeps the first of several equal names, so the order is that of first appearance,
        // whereas Labels keeps the last text. The search is linear in the names found so far.
        if (ScreenQuery::IsViewElementName(node.name()) &&
            std::find(names.begin(), names.end(), node.name()) == names.end()) {
            names.push_back(node.name());
        }
    });
    return names;
}

// The held tournament and profile (0 where none is held) and the round being played.
Json TournamentState(engine::World& /*world*/) {
    const GameData& data = *GameData::Instance();
    Json t = Json::object();
    // The tournament and the profile are tested apart, as either may be held without the other.
    t["id"] = data.tournamentData ? data.tournamentData->tournamentId : 0;
    t["timeLeft"] = data.tournamentData ? data.tournamentData->tournamentTimeLeft : 0;
    t["round"] = TournamentClient::Exists() ? TournamentClient::Instance()->tournamentRound : 0;
    t["rank"] = data.userData ? data.userData->rank : 0;
    t["bestScore"] = data.userData ? data.userData->score : 0;
    return t;
}

// The lobby's rows in sight, top to bottom, as the player reads them.
Json LeaderboardRows(engine::World& world) {
    Json rows = Json::array();
    ScreenQuery::ForEachVisible(world, [&](engine::Node& node) {
        if (const auto* list = node.GetComponent<TournamentScroll>()) {
            // Each inner pair starts with a string, so nlohmann builds an object from the list and
            // not an array of arrays. Rows of several visible lists would follow one another in
            // the same array.
            for (const auto& row : list->ShownRows()) rows.push_back({{"rank", row.rank}, {"name", row.name}, {"score", row.score}});
        }
    });
    return rows;
}

// Each reader is given the world, needed or not, so that they all fit one table.
struct Field {
    const char* name;
    std::function<Json(engine::World&)> read;
};

const std::vector<Field>& Fields() {
    // Built on the first call and kept for later reports. The order of the rows is the order of
    // the keys in the output.
    static const std::vector<Field> fields = {
        {"scene", Scene},
        {"mode", Mode},
        {"doorOpen", DoorOpen},
        {"doorBar", DoorBar},
        {"map", Map},
        {"popups", Popups},
        {"indicator", IndicatorShown},
        {"stage", StageNumber},
        {"lastStage", LastStage},
        {"hints", Hints},
        {"labels", Labels},
        {"visible", Visible},
        {"tournament", TournamentState},
        {"leaderboard", LeaderboardRows},
    };
    return fields;
}

}  // namespace

nlohmann::ordered_json StateReport::Build(engine::World& world) {
    Json state = Json::object();
    // Names have to be unique in the table: a second row with the same name would overwrite the
    // first one's value.
    for (const Field& field : Fields()) state[field.name] = field.read(world);
    return state;
}

std::string StateReport::Line(engine::World& world) {
    return Build(world).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
