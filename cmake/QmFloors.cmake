# The floor check: every file of the game and the tools may include only headers of
# its own target and of the targets it links (directly or through them). An include of
# a higher floor's header fails the configure step and, after later edits, the build.
#
# Who owns a file: the target listing it (or the .cpp of the same name) in SOURCES, or
# naming it in the QM_OWNED_HEADERS property; a header without either belongs to the
# topmost target of its folder's CMakeLists.txt (or the nearest folder above with one),
# unless it has a source file that no target builds (then it is not checked).

set(QM_FLOOR_SCANNER ${CMAKE_CURRENT_LIST_DIR}/QmFloorScan.cmake)

# Every build-system target defined in `dir` and the folders below it.
function(qm_floor_collect_targets dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qm_floor_collect_targets(${sub} below)
    list(APPEND here ${below})
  endforeach()
  set(${out} ${here} PARENT_SCOPE)
endfunction()

# The targets `target` links, directly or through others, among `known`.
function(qm_floor_closure target known out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(link IN LISTS links)
      if(link IN_LIST known AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The target no other target of `candidates` links: the top of one folder.
function(qm_floor_top candidates out)
  set(top "")
  foreach(candidate IN LISTS candidates)
    set(linked_by_other FALSE)
    foreach(other IN LISTS candidates)
      if(NOT other STREQUAL candidate)
        qm_floor_closure(${other} "${candidates}" reach)
        if(candidate IN_LIST reach)
          set(linked_by_other TRUE)
        endif()
      endif()
    endforeach()
    if(NOT linked_by_other)
      set(top ${candidate})
      break()
    endif()
  endforeach()
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# qm_check_floors(ROOTS dir...): writes the file-to-target map and the link closures
# to ${CMAKE_BINARY_DIR}/QmFloorMap.cmake, checks it now, and adds the build step
# qm_floor_check that checks it again whenever a scanned file changes.
function(qm_check_floors)
  cmake_parse_arguments(QF "" "" "ROOTS" ${ARGN})
  set(targets "")
  foreach(root IN LISTS QF_ROOTS)
    qm_floor_collect_targets(${root} found)
    list(APPEND targets ${found})
  endforeach()
  set(checked "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      list(APPEND checked ${target})
    endif()
  endforeach()

  # Owners from SOURCES, same-named headers and QM_OWNED_HEADERS.
  set(map "")
  set(owned_files "")
  set(folder_targets_dirs "")
  foreach(target IN LISTS checked)
    get_target_property(source_dir ${target} SOURCE_DIR)
    list(APPEND folder_targets_dirs ${source_dir})
    set_property(GLOBAL APPEND PROPERTY QM_FLOOR_DIR_TARGETS_${source_dir} ${target})
    get_target_property(sources ${target} SOURCES)
    get_target_property(headers ${target} QM_OWNED_HEADERS)
    set(files "")
    foreach(source IN LISTS sources headers)
      if(NOT source OR source MATCHES "NOTFOUND$" OR source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND files ${path})
      if(path MATCHES "\\.(cpp|cc)$")
        string(REGEX REPLACE "\\.(cpp|cc)$" ".h" header ${path})
        if(EXISTS ${header})
          list(APPEND files ${header})
        endif()
      endif()
    endforeach()
    foreach(path IN LISTS files)
      if(EXISTS ${path} AND NOT path IN_LIST owned_files)
        list(APPEND owned_files ${path})
        string(APPEND map "list(APPEND QM_FLOOR_FILES \"${path}|${target}\")\n")
      endif()
    endforeach()
    qm_floor_closure(${target} "${checked}" closure)
    string(APPEND map "set(QM_FLOOR_ALLOWED_${target} ${target} ${closure})\n")
  endforeach()
  list(REMOVE_DUPLICATES folder_targets_dirs)

  # Headers nobody lists belong to the top target of the nearest folder with targets.
  foreach(root IN LISTS QF_ROOTS)
    file(GLOB_RECURSE loose ${root}/*.h)
    foreach(header IN LISTS loose)
      if(header IN_LIST owned_files)
        continue()
      endif()
      # A header whose source file no target builds is not part of the build yet.
      string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
      if(EXISTS ${source})
        continue()
      endif()
      get_filename_component(dir ${header} DIRECTORY)
      set(owner "")
      while(NOT owner AND NOT dir STREQUAL PROJECT_SOURCE_DIR)
        if(dir IN_LIST folder_targets_dirs)
          get_property(in_dir GLOBAL PROPERTY QM_FLOOR_DIR_TARGETS_${dir})
          qm_floor_top("${in_dir}" owner)
        endif()
        get_filename_component(dir ${dir} DIRECTORY)
      endwhile()
      if(owner)
        list(APPEND owned_files ${header})
        string(APPEND map "list(APPEND QM_FLOOR_FILES \"${header}|${owner}\")\n")
      endif()
    endforeach()
  endforeach()

  set(map_file ${CMAKE_BINARY_DIR}/QmFloorMap.cmake)
  file(WRITE ${map_file} "# Generated by qm_check_floors (cmake/QmFloors.cmake).\n"
    "set(QM_FLOOR_SOURCE_ROOT \"${PROJECT_SOURCE_DIR}/src\")\n"
    "set(QM_FLOOR_PROJECT_ROOT \"${PROJECT_SOURCE_DIR}\")\n" "${map}")

  execute_process(COMMAND ${CMAKE_COMMAND} -DQM_FLOOR_MAP=${map_file} -P ${QM_FLOOR_SCANNER}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${output}")
  endif()

  set(stamp ${CMAKE_BINARY_DIR}/QmFloorCheck.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DQM_FLOOR_MAP=${map_file} -P ${QM_FLOOR_SCANNER}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${owned_files} ${map_file} ${QM_FLOOR_SCANNER}
    COMMENT "Checking that no file includes a header of a higher floor"
    VERBATIM)
  add_custom_target(qm_floor_check ALL DEPENDS ${stamp})
  foreach(target IN LISTS checked)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      add_dependencies(${target} qm_floor_check)
    endif()
  endforeach()
  set(QM_FLOOR_MAP ${map_file} PARENT_SCOPE)
endfunction()
