# CTest tests of a GoogleTest program, one process per test suite rather
# than one per case: a process's start-up (the dynamic linker, GoogleTest
# registering thousands of parameterised names, Mesa compiling the
# reference renderer's shaders, the sanitizers' run-time) costs more than
# most cases, and a suite's cases share what the process has built (a
# scene's reference drawn once for all its machines).
#
#   vnx_gtest_suites(<target> [TIMEOUT <seconds>] [SHARD_CASES <n>] [PER_CASE])
#
# After each link the program lists its cases (--gtest_list_tests) and
# gtest_suites_write.cmake writes one CTest test per suite,
# `<target>.<suite>`, running `--gtest_filter=<suite>.*`. A suite of more
# than SHARD_CASES cases (default 40) is split into shards that GoogleTest
# deals round-robin (GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), as
# `<target>.<suite>.<k>of<n>`, so no one process outlasts the others by far.
# PER_CASE keeps one test a case (`<target>.<suite>.<case>`), for programs
# whose timeout is meant to bound every case alone. A failed test's output
# (ctest --output-on-failure) names the failed cases as GoogleTest reports
# them; one case runs alone with `bin/<target> --gtest_filter=<suite>.<case>`.
set(VNX_GTEST_SUITES_WRITER ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_write.cmake)

function(vnx_gtest_suites target)
  cmake_parse_arguments(ARG "PER_CASE" "TIMEOUT;SHARD_CASES" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_SHARD_CASES)
    set(ARG_SHARD_CASES 40)
  endif()
  set(per_case OFF)
  if(ARG_PER_CASE)
    set(per_case ON)
  endif()
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=${target} -D EXE=$<TARGET_FILE:${target}>
            -D OUT=${listed} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=${ARG_TIMEOUT}
            -D SHARD_CASES=${ARG_SHARD_CASES} -D PER_CASE=${per_case}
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
