#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace engine {
class World;
}

// The input script's `state`: the screen and the run as one JSON object. Each field is
// one row of a table in StateReport.cpp (name, reader), so a new field is one line:
//   scene      the loaded scene: the first root that does not survive scene switches
//   mode       GameData.currentGameMode by name ("Door", "ClassicGame", ...)
//   doorOpen   whether the door is open (false while there is no door screen)
//   popups     the popup list bottom to top, by template name ("POPUP_EXIT")
//   indicator  whether the busy indicator is shown
//   stage      GameData.stage; lastStage the stored "last_stage"; hints the hints owned
//   labels     the text of every visible label by node name, markup as written (the
//              topmost one when two share a name)
//   visible    the names of the visible view elements (btn..., txt..., panel...) in draw
//              order, each once
//   tournament {id, timeLeft (s), round, rank, bestScore (hundredths)}: the held
//              tournament and profile, 0 where none is held
class StateReport {
public:
    [[nodiscard]] static nlohmann::ordered_json Build(engine::World& world);
    // Build as one line of JSON (invalid UTF-8 in a text is replaced, never thrown on).
    [[nodiscard]] static std::string Line(engine::World& world);
};
