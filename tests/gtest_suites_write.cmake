# Writes the CTest tests of one GoogleTest program (see gtest_suites.cmake):
# run with -D PROGRAM=<name> -D EXE=<program file> -D OUT=<file to write>
# -D WORKDIR=<working folder> -D TIMEOUT=<s> -D CASES=<n> -D PER_CASE=ON|OFF
# -D ON_CPU=<launcher that runs the program on the processor CTest gave it>.
execute_process(COMMAND ${EXE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKDIR}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# The listing: a suite's name ending in '.' at the line's start, then its
# cases indented by two spaces; a parameter or type follows as a comment.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  ")
    if(suite STREQUAL "")
      message(FATAL_ERROR "${EXE}: a case before any suite: '${line}'")
    endif()
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND cases_${key} "${name}")
  else()
    string(REGEX REPLACE "\\.$" "" suite "${name}")
    list(APPEND suites "${suite}")
  endif()
endforeach()

set(script "")
macro(add_one name filter cases environment)
  string(APPEND script
    "add_test([==[${name}]==] [==[${ON_CPU}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " TIMEOUT ${TIMEOUT} COST ${cases} RESOURCE_GROUPS cpus:1 LABELS ${PROGRAM}")
  if(NOT "${environment}" STREQUAL "")
    string(APPEND script " ENVIRONMENT [==[${environment}]==]")
  endif()
  string(APPEND script ")\n")
endmacro()

# Suites of at most CASES cases are packed, in the listing's order, into
# processes of up to CASES cases; a larger suite is dealt into shards of its
# own.
set(bin_suites)
set(bin_cases 0)
macro(close_bin)
  list(LENGTH bin_suites n)
  if(n GREATER 0)
    list(GET bin_suites 0 first)
    list(JOIN bin_suites ".*:" filter)
    if(n EQUAL 1)
      set(name "${PROGRAM}.${first}")
    else()
      math(EXPR more "${n} - 1")
      set(name "${PROGRAM}.${first}+${more}")
    endif()
    add_one("${name}" "${filter}.*" ${bin_cases} "")
  endif()
  set(bin_suites)
  set(bin_cases 0)
endmacro()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(cases ${cases_${key}})
  list(LENGTH cases count)
  if(count EQUAL 0)
    continue()
  endif()
  if(PER_CASE)
    foreach(case IN LISTS cases)
      add_one("${PROGRAM}.${suite}.${case}" "${suite}.${case}" 1 "")
    endforeach()
  elseif(count GREATER CASES)
    math(EXPR shards "(${count} + ${CASES} - 1) / ${CASES}")
    math(EXPR per "(${count} + ${shards} - 1) / ${shards}")
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      math(EXPR k "${index} + 1")
      add_one("${PROGRAM}.${suite}.${k}of${shards}" "${suite}.*" ${per}
              "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    math(EXPR together "${bin_cases} + ${count}")
    if(together GREATER CASES)
      close_bin()
    endif()
    list(APPEND bin_suites "${suite}")
    math(EXPR bin_cases "${bin_cases} + ${count}")
  endif()
endforeach()
close_bin()
file(WRITE ${OUT} "${script}")
