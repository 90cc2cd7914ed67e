# Helpers every target of ours uses: strict warnings (errors) and optional sanitizers.
set(QM_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough -Werror)
# GCC 12's libstdc++ makes -O3 (Release) warn on `"(" + std::to_string(n)`: a known false
# -Wrestrict in basic_string's inlined replace (GCC bug 105329), not a fault of the caller.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QM_WARNINGS -Wno-restrict)
endif()

if(QM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# qm_strict(target): our own code compiles warning-free.
function(qm_strict target)
  target_compile_options(${target} PRIVATE ${QM_WARNINGS})
endfunction()

# qm_test(name [INTEGRATION] SOURCES... LIBS...): a GoogleTest executable registered
# with CTest. Unit tests carry the label "unit" and also run under the sanitizers
# (`make test-asan`); INTEGRATION tests (servers, windows) carry "integration".
function(qm_test name)
  cmake_parse_arguments(QT "INTEGRATION" "" "SOURCES;LIBS" ${ARGN})
  if(QT_INTEGRATION)
    set(label integration)
  else()
    set(label unit)
    set_property(GLOBAL APPEND PROPERTY QM_UNIT_TEST_TARGETS ${name})
  endif()
  add_executable(${name} ${QT_SOURCES})
  qm_strict(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} ENVIRONMENT "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
