# Registers one test per GoogleTest suite of a test program, run by ctest as
# it starts (tests/CMakeLists.txt names it in TEST_INCLUDE_FILES with the
# variables below set). Each test runs its program once with the suite's
# filter: a process per suite rather than per test, because starting a
# sanitizer build of a test program costs about a second.
#   VORLAN_TEST_PROGRAM  the program
#   VORLAN_TEST_PREFIX   put before each suite's name
#   VORLAN_TEST_TMP      the tests' scratch folder (VORLAN_TEST_TMP)
#   VORLAN_TEST_DIR      working folder
#   VORLAN_TEST_ISOLATED suites whose tests each need a process of their own
#                        (they leave a worker thread or process-wide state
#                        behind by design); each of their tests is one test
#                        ("*": every suite)
get_filename_component(program_name "${VORLAN_TEST_PROGRAM}" NAME)
if(NOT EXISTS "${VORLAN_TEST_PROGRAM}")
  add_test("${program_name}_NOT_BUILT" "${program_name}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${VORLAN_TEST_PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${VORLAN_TEST_DIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  # A program that cannot even list its tests fails as one test.
  add_test("${program_name}_CANNOT_LIST" "${VORLAN_TEST_PROGRAM}" --gtest_list_tests)
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(isolated FALSE)
foreach(line IN LISTS lines)
  # A suite's line starts in column 0 and ends with "." (a typed or
  # parameterised suite's line adds a comment); its tests' names follow,
  # indented.
  string(REGEX REPLACE "[ \t]*#.*$" "" line "${line}")
  if(line MATCHES "^([^ \t][^ \t]*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(FIND VORLAN_TEST_ISOLATED "${suite}" at)
    if(at EQUAL -1 AND NOT VORLAN_TEST_ISOLATED STREQUAL "*")
      set(isolated FALSE)
      set(name "${VORLAN_TEST_PREFIX}${suite}")
      set(filter "${suite}.*")
    else()
      set(isolated TRUE)
      continue()
    endif()
  elseif(isolated AND line MATCHES "^[ \t]+([^ \t]+)$")
    set(name "${VORLAN_TEST_PREFIX}${suite}.${CMAKE_MATCH_1}")
    set(filter "${suite}.${CMAKE_MATCH_1}")
  else()
    continue()
  endif()
  add_test("${name}" "${VORLAN_TEST_PROGRAM}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${VORLAN_TEST_DIR}"
    ENVIRONMENT "VORLAN_TEST_TMP=${VORLAN_TEST_TMP}")
endforeach()
