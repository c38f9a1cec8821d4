# Test shards: a test program run whole, in a few processes, each running its
# share of the tests one after the other in a shuffled order. A test then runs
# after others in the same process, as the window program computes case after
# case, and a piece of state one test leaves for the next shows up as a
# failure. Each shard prints its seed ("Randomizing tests' orders with a seed
# of N"); the failure comes again with
#   GTEST_TOTAL_SHARDS=<n> GTEST_SHARD_INDEX=<i> <program> --gtest_shuffle --gtest_random_seed=N
# (GTEST_RANDOM_SEED=N ctest -L shards fixes the seed of every shard).
#
# floxa3_add_test_shards(<target> [FILTER <gtest filter>] [NAME <part>]
#                        [LABELS <label>...] [TIMEOUT <s>] [RUN_SERIAL] [SHARDS <n>])
# registers the ctest tests <target>.<NAME>shard<i>of<n> under the label
# "shards" (and LABELS). n defaults to FLOXA3_TEST_SHARDS, the machine's
# logical cores at configure time, at least 8: on a machine of two cores a
# shard of the engine tests then still ends well inside its timeout.
cmake_host_system_information(RESULT FLOXA3_CORES QUERY NUMBER_OF_LOGICAL_CORES)
if(FLOXA3_CORES LESS 8)
  set(FLOXA3_CORES 8)
endif()
set(FLOXA3_TEST_SHARDS ${FLOXA3_CORES} CACHE STRING "Processes each test program is run in by ctest -L shards")

function(floxa3_add_test_shards target)
  cmake_parse_arguments(S "RUN_SERIAL" "FILTER;NAME;TIMEOUT;SHARDS" "LABELS" ${ARGN})
  if(NOT S_SHARDS)
    set(S_SHARDS ${FLOXA3_TEST_SHARDS})
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 1800)
  endif()
  set(arguments --gtest_shuffle)
  if(S_FILTER)
    list(APPEND arguments "--gtest_filter=${S_FILTER}")
  endif()
  math(EXPR last "${S_SHARDS} - 1")
  foreach(index RANGE 0 ${last})
    set(name ${target}.${S_NAME}shard${index}of${S_SHARDS})
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}> ${arguments})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${S_SHARDS};GTEST_SHARD_INDEX=${index};OMP_WAIT_POLICY=passive"
      LABELS "shards;${S_LABELS}" TIMEOUT ${S_TIMEOUT} RUN_SERIAL ${S_RUN_SERIAL})
  endforeach()
endfunction()

# floxa3_label_discovered(<list variable> <label>...) gives the tests that a
# gtest_discover_tests(... TEST_LIST <list variable>) call of this folder
# found the labels given (in place of its own): gtest_discover_tests cannot
# pass a list of labels on.
function(floxa3_label_discovered list_variable)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list_variable}_labels.cmake)
  file(WRITE ${script} "if(${list_variable})\n  set_tests_properties(\${${list_variable}} PROPERTIES LABELS \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
