# Every outside library, found once for the whole tree. scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(box2d REQUIRED)
find_package(CURL REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
if(QM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_package(SDL2 REQUIRED)
find_package(SDL2_image REQUIRED)
find_package(SDL2_ttf REQUIRED)
find_package(SDL2_mixer REQUIRED)

# Header-only or plain-library packages without a CMake config of their own.
find_path(TWEENY_INCLUDE_DIR tweeny/tweeny.h REQUIRED)
add_library(qm_tweeny INTERFACE)
target_include_directories(qm_tweeny SYSTEM INTERFACE ${TWEENY_INCLUDE_DIR}/tweeny)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(qm_httplib INTERFACE)
target_include_directories(qm_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(qm_httplib INTERFACE ${HTTPLIB_LIBRARY} Threads::Threads)
# Debian's libcpp-httplib.so is built with these; the header must see the same ones, or
# the classes it declares differ in layout from the ones the library was built with.
target_compile_definitions(qm_httplib INTERFACE
  CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)

find_path(CADICAL_INCLUDE_DIR cadical.hpp REQUIRED)
find_library(CADICAL_LIBRARY NAMES libcadical.a cadical REQUIRED)
add_library(qm_cadical INTERFACE)
target_include_directories(qm_cadical SYSTEM INTERFACE ${CADICAL_INCLUDE_DIR})
target_link_libraries(qm_cadical INTERFACE ${CADICAL_LIBRARY})
