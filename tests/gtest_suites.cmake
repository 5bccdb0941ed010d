# CTest tests of a GoogleTest program, whole suites a process rather than
# one case a process: a process's start-up and end (the dynamic linker,
# GoogleTest registering thousands of parameterised names, Mesa compiling
# the reference renderer's shaders, the sanitizers' run-time and leak
# check) cost more than most cases, several seconds under the sanitizers,
# and a suite's cases share what the process has built (a scene's reference
# drawn once for all its machines).
#
#   vnx_gtest_suites(<target> [TIMEOUT <seconds>] [CASES <n>] [PER_CASE])
#
# After each link the program lists its cases (--gtest_list_tests) and
# gtest_suites_write.cmake writes the CTest tests: suites packed in the
# listing's order into processes of up to CASES cases (default 150), each
# test named after its first suite and the count of the others,
# `<target>.<suite>` or `<target>.<suite>+<n>`, running
# `--gtest_filter=<suite>.*:...`; a suite of more than CASES cases in
# shards that GoogleTest deals round-robin (GTEST_TOTAL_SHARDS /
# GTEST_SHARD_INDEX), `<target>.<suite>.<k>of<n>`. PER_CASE keeps one test
# a case (`<target>.<suite>.<case>`), for programs whose timeout is meant to
# bound every case alone. A failed test's output (ctest --output-on-failure)
# names the failed cases as GoogleTest reports them; `ctest -N -V` shows
# each test's filter; one case runs alone with
# `bin/<target> --gtest_filter=<suite>.<case>`.
#
# Each test takes one processor of CTest's resource "cpus" and runs on it
# alone (on_cpu.sh), when CTest has a list of them (scripts/test.sh passes
# one with --resource-spec-file); without one the tests run as they are.
set(VNX_GTEST_SUITES_WRITER ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_write.cmake)
set(VNX_GTEST_ON_CPU ${CMAKE_CURRENT_LIST_DIR}/on_cpu.sh)

function(vnx_gtest_suites target)
  cmake_parse_arguments(ARG "PER_CASE" "TIMEOUT;CASES" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_CASES)
    set(ARG_CASES 150)
  endif()
  set(per_case OFF)
  if(ARG_PER_CASE)
    set(per_case ON)
  endif()
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=${target} -D EXE=$<TARGET_FILE:${target}>
            -D OUT=${listed} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=${ARG_TIMEOUT}
            -D CASES=${ARG_CASES} -D PER_CASE=${per_case} -D ON_CPU=${VNX_GTEST_ON_CPU}
            -P ${VNX_GTEST_SUITES_WRITER}
    BYPRODUCTS ${listed}
    VERBATIM)
  # CTest reads the list when it runs; a program not built yet shows as one
  # test that fails and says so.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS \"${listed}\")\n"
    "  include(\"${listed}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
