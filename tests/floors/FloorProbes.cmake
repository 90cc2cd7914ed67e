# Runs the floor scanner over the real tree plus one probe file at a time, owned by a
# given target, and checks that it fails exactly on the includes it must refuse.
cmake_policy(SET CMP0057 NEW)

# owner | included header | expected (refused or allowed)
set(probes
  "qm_shell|player/GameData.h|refused"
  "qm_shell|board/Board.h|refused"
  "qm_player|board/Board.h|refused"
  "qm_player|tournament/QeWWW.h|refused"
  "qm_board|tournament/QeWWW.h|refused"
  "qm_board|app/CoreComponents.h|refused"
  "qm_tournament|game/GameScene.h|refused"
  "qm_engine|shell/QeSingleton.h|refused"
  "qm_engine|platform/sdl/SdlWindow.h|refused"
  "qm_platform|engine/Node.h|refused"
  "qm_http|engine/World.h|refused"
  "qm_wire|shell/QeSingleton.h|refused"
  "qm_wire|player/GameData.h|refused"
  "qm_platform_sdl|board/Board.h|refused"
  "qm_level|engine/Node.h|refused"
  "qm_shell|engine/Node.h|allowed"
  "qm_player|shell/QeSingleton.h|allowed"
  "qm_board|player/GameData.h|allowed"
  "qm_wire|player/TournamentRecords.h|allowed"
  "qm_http|platform/MainThreadQueue.h|allowed"
  "qm_tournament|board/Board.h|allowed"
  "qm_screens|tournament/TournamentClient.h|allowed"
  "qm_app_components|board/Board.h|allowed"
  "qm_app|platform/sdl/SdlWindow.h|allowed")

file(MAKE_DIRECTORY ${QM_PROBE_DIR})
set(failures "")

# The tree as it is passes.
execute_process(COMMAND ${CMAKE_COMMAND} -DQM_FLOOR_MAP=${QM_FLOOR_MAP} -P ${QM_FLOOR_SCANNER}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  string(APPEND failures "the tree itself fails the floor check:\n${output}\n")
endif()

set(index 0)
foreach(probe IN LISTS probes)
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 owner)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  math(EXPR index "${index} + 1")
  set(file ${QM_PROBE_DIR}/Probe${index}.cpp)
  file(WRITE ${file} "#include <cstdint>\n#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DQM_FLOOR_MAP=${QM_FLOOR_MAP} "-DQM_FLOOR_EXTRA=${file}|${owner}"
      -P ${QM_FLOOR_SCANNER}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE "\n" " " output "${output}")
  string(REGEX REPLACE " +" " " output "${output}")
  if(expected STREQUAL "refused")
    if(result EQUAL 0)
      string(APPEND failures "${owner} including ${header} passed the floor check\n")
    elseif(NOT output MATCHES "\\(${owner}\\) includes \"${header}\"")
      string(APPEND failures "${owner} including ${header} failed without naming the include: ${output}\n")
    endif()
  elseif(NOT result EQUAL 0)
    string(APPEND failures "${owner} including ${header} was refused: ${output}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH probes count)
message(STATUS "floor check: ${count} probes as expected")
