# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer targets need clang; they live in their own CMake project under
# fuzz/ so the main build keeps its compiler. Each fuzz/fuzz_<name>.cpp gets a
# ctest entry that runs it for a bounded time on its seed corpus.
set(PALVITRA_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under ctest")
find_program(PALVITRA_CLANGXX NAMES clang++ clang++-14)
file(GLOB PALVITRA_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
if(PALVITRA_CLANGXX AND PALVITRA_FUZZ_SOURCES AND EXISTS ${CMAKE_SOURCE_DIR}/fuzz/CMakeLists.txt)
  include(ExternalProject)
  set(_fuzz_bin ${CMAKE_BINARY_DIR}/fuzz-build)
  ExternalProject_Add(palvitra_fuzzers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${_fuzz_bin}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${PALVITRA_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  foreach(src ${PALVITRA_FUZZ_SOURCES})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" name ${stem})
    set(_work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${_work})
    add_test(NAME fuzz_${name}
      COMMAND ${_fuzz_bin}/${stem} -max_total_time=${PALVITRA_FUZZ_SECONDS} -rss_limit_mb=4096
              -timeout=10 -print_final_stats=1 ${_work} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_${name} PROPERTIES
      ENVIRONMENT "QT_LOGGING_RULES=*.debug=false;ASAN_OPTIONS=detect_leaks=1"
      TIMEOUT 600)
  endforeach()
elseif(PALVITRA_FUZZ_SOURCES)
  message(WARNING "clang++ not found: fuzz targets are not built")
endif()
