# Shared build settings: warnings are errors in project code, and the
# sanitizer build adds address and undefined-behaviour checks everywhere.

set(TABVET_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror)

if(TABVET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# tabvet_library(name SOURCES ... DEPS ...): a static library of one subsystem.
function(tabvet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "tabvet_library(${name}): no SOURCES given; a library must list its source files")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TABVET_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# tabvet_unit_test(name SOURCES ... DEPS ...): a GoogleTest program run by CTest.
function(tabvet_unit_test name)
  if(NOT TABVET_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TABVET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# tabvet_perftest(name SOURCES ... DEPS ...): a Google Benchmark program of a
# phase (foo_perftest.cc), built only with TABVET_PERFTESTS=ON and never added
# to the test run: performance is measured there, not in tests.
option(TABVET_PERFTESTS "Build the benchmark programs (foo_perftest.cc)" OFF)
function(tabvet_perftest name)
  if(NOT TABVET_PERFTESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TABVET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/perftests)
endfunction()

# tabvet_json_include(target): lets target include <nlohmann/json.hpp>, the
# header-only JSON library installed on the build machine. A folder of the
# build tree links to its headers alone, so a cross build, whose compiler
# looks for headers only in its own root, finds nlohmann/ and nothing else
# of the machine's /usr/include.
function(tabvet_json_include target)
  find_path(TABVET_NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT TABVET_NLOHMANN_JSON_ROOT)
    message(FATAL_ERROR "nlohmann/json.hpp was not found: install nlohmann-json (its headers)")
  endif()
  set(folder ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${TABVET_NLOHMANN_JSON_ROOT}/nlohmann ${folder}/nlohmann SYMBOLIC)
  target_include_directories(${target} SYSTEM PRIVATE ${folder})
endfunction()
