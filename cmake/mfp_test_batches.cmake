# Run after a test program is linked (cmake -P): lists its tests and writes the CTest file of
# its batches, consecutive runs of SIZE tests each, run by mfptest-batch.
#   -D PROGRAM=<test program> -D WRAPPER=<mfptest-batch> -D NAME=<program's name>
#   -D SIZE=<tests per batch> -D WORKDIR=<folder the tests run in> -D OUT=<file written>
# The file defines the tests <NAME>/1, <NAME>/2, ... and leaves their names in <NAME>_BATCHES.
# Disabled tests are left out, as CTest leaves them out of a run.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}${errors}")
endif()

set(names "")
set(suite "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # The value comments of typed and parameterized tests ("  # GetParam() = 3") go.
  string(REGEX REPLACE " +#.*$" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)$" AND suite)
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND names "${suite}.${test}")
    endif()
  endif()
endforeach()

set(content "# Written by mfp_test_batches.cmake from the listing of ${PROGRAM}.\n")
set(batches "")
list(LENGTH names count)
set(at 0)
set(number 0)
while(at LESS count)
  math(EXPR number "${number} + 1")
  math(EXPR end "${at} + ${SIZE} - 1")
  if(end GREATER_EQUAL count)
    math(EXPR end "${count} - 1")
  endif()
  set(arguments "")
  foreach(i RANGE ${at} ${end})
    list(GET names ${i} n)
    string(APPEND arguments " [==[${n}]==]")
  endforeach()
  string(APPEND content "add_test([==[${NAME}/${number}]==] [==[${WRAPPER}]==] [==[${PROGRAM}]==]${arguments})\n")
  string(APPEND content "set_tests_properties([==[${NAME}/${number}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
  list(APPEND batches "${NAME}/${number}")
  math(EXPR at "${end} + 1")
endwhile()
string(APPEND content "set([==[${NAME}_BATCHES]==] [==[${batches}]==])\n")
# Written whole or not at all: CTest may read it while a build runs.
file(WRITE "${OUT}.new" "${content}")
file(RENAME "${OUT}.new" "${OUT}")
