# Test programs: one GoogleTest program per source folder under tests/, plus the system
# tests, which load the built library the way a host does. ctest lists every case of every
# program on its own (named <folder>.<Suite>.<Case>), so a single case can be rerun with
# "ctest -R" and a failure names its case.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  # The cross build compiles GoogleTest from the sources Debian ships.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

set(CPUDETECT_FIXTURES ${PROJECT_SOURCE_DIR}/tests/fixtures)
set(CPUDETECT_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(CPUDETECT_TEST_ENV "WINEDEBUG=-all" "WINEPREFIX=${CPUDETECT_WINEPREFIX}"
    "ASAN_OPTIONS=detect_leaks=0" "UBSAN_OPTIONS=print_stacktrace=1" "TSAN_OPTIONS=halt_on_error=1")

# Under wine every test shares one prefix inside the build tree. ctest lists the cases of
# each program before any test runs, so the programs run through a wrapper that sets the
# prefix and makes it on first use; the prefix test below brings it up to date before the
# tests start, so parallel tests do not race to create it. Every wine start goes through
# the wrapper, for its prefix and because it turns off address-space randomisation.
if(CMAKE_CROSSCOMPILING)
  configure_file(cmake/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
  set(CPUDETECT_TEST_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)
  # (Its wineboot may start system processes, detached from the test's output: see below.)
  add_test(NAME wineprefix COMMAND ${CMAKE_COMMAND} -E env ${CPUDETECT_TEST_ENV}
                                   sh -c "\"$0\" wineboot -i </dev/null >/dev/null 2>&1" ${CPUDETECT_TEST_EMULATOR})
  set_tests_properties(wineprefix PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT 600)
  set(CPUDETECT_WINE_TEST_PROPERTIES FIXTURES_REQUIRED wineprefix)

  # A wine start that finds no wine server of its prefix starts one, and the prefix's system
  # processes (services.exe, winedevice.exe and so on), which hold the start's standard error
  # open until they exit, two or three seconds after its last client. ctest reads each test's
  # output to its end, so every start that came alone (one test after another, or ctest
  # listing a program's cases) waited for that exit: about 2.5 s a start, where a start that
  # joins a running server takes 0.1 s. So when ctest reads the tests it starts the prefix's
  # server itself, to stay up to a minute without clients, and the system processes with one
  # wineboot, all detached from every output; every start of the run joins them, and the last
  # test stops them. A new prefix is made first, by a server of its own: the registry files
  # whose presence tells the wrapper that the prefix is made are written when a server exits.
  get_filename_component(wine_dir "${WINE_PROGRAM}" DIRECTORY)
  find_program(WINESERVER_PROGRAM NAMES wineserver64 wineserver HINTS ${wine_dir} REQUIRED)
  set(server "[==[${CMAKE_COMMAND}]==] -E env [==[WINEPREFIX=${CPUDETECT_WINEPREFIX}]==] [==[${WINESERVER_PROGRAM}]==]")
  set(wineboot "[==[${CPUDETECT_TEST_EMULATOR}]==] wineboot")
  set(detached "INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null")
  set(script ${PROJECT_BINARY_DIR}/wineserver_start.cmake)
  file(WRITE ${script}
       "if(NOT EXISTS [==[${CPUDETECT_WINEPREFIX}/system.reg]==])\n"
       "  execute_process(COMMAND ${wineboot} ${detached})\n"
       "  execute_process(COMMAND ${server} -w ${detached})\n"
       "endif()\n"
       "execute_process(COMMAND ${server} -p60 ${detached})\n"
       "execute_process(COMMAND ${wineboot} ${detached})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  add_test(NAME wineserver-stop COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${CPUDETECT_WINEPREFIX}"
                                        sh -c "\"$0\" -k || true" ${WINESERVER_PROGRAM})
  set_tests_properties(wineserver-stop PROPERTIES FIXTURES_CLEANUP wineprefix)

  # The Windows test preset runs as many wine starts at once as the machine has processors:
  # each case takes one slot of this pool (only when ctest is given the file, as the preset
  # does).
  cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
  file(WRITE ${PROJECT_BINARY_DIR}/test-resources.json
       "{ \"version\": { \"major\": 1, \"minor\": 0 },\n"
       "  \"local\": [ { \"processors\": [ { \"id\": \"0\", \"slots\": ${processors} } ] } ] }\n")
  list(APPEND CPUDETECT_WINE_TEST_PROPERTIES RESOURCE_GROUPS processors:1)
endif()

# Registers every case of a test program as a test of its own, with the environment, time
# limit and fixture each needs. The cases are listed when ctest starts (running the program,
# under wine for the Windows build); the properties are set by a script ctest reads after
# the listing, because a list-valued property cannot pass through the listing's arguments.
# A program whose cases share a file beside the program (the switch tests' .gsw file) runs
# its cases one at a time.
set(CPUDETECT_SERIAL_PROGRAMS test_switches)
function(cpudetect_add_test_program target prefix)
  set(lock "")
  if(target IN_LIST CPUDETECT_SERIAL_PROGRAMS)
    set(lock "RESOURCE_LOCK ${target}")
  endif()
  if(CPUDETECT_TEST_EMULATOR)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${CPUDETECT_TEST_EMULATOR})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${prefix}." TEST_LIST ${target}_CASES
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300)
  set(script ${PROJECT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${script}
       "if(${target}_CASES)\n"
       "  set_tests_properties(\${${target}_CASES} PROPERTIES ENVIRONMENT [==[${CPUDETECT_TEST_ENV}]==]\n"
       "                       TIMEOUT 300 ${CPUDETECT_WINE_TEST_PROPERTIES} ${lock})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Includes between the folders of src/ point only down the layer order.
add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check-layers.cmake)
# ... and the check itself names every unlawful include of a small tree written for it.
add_test(NAME layers-faults COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${PROJECT_BINARY_DIR}/layers-faults
                                    -P ${PROJECT_SOURCE_DIR}/cmake/check-layers-faults.cmake)

# Helpers shared by the test programs (temporary trees, file builders).
# The command-line host's event log is a real host's; tests read the library's records with it.
file(GLOB TESTLIB_SOURCES CONFIGURE_DEPENDS tests/testlib/*.cpp tools/cpudetect/hostlog.cpp)
add_library(cpudetect_testlib STATIC ${TESTLIB_SOURCES} tests/testlib/testlib.h)
target_include_directories(cpudetect_testlib PUBLIC tests src include tools/cpudetect)
target_link_libraries(cpudetect_testlib PUBLIC cpudetect_core ${GTEST_LIBS})
target_compile_definitions(cpudetect_testlib PUBLIC CPUDETECT_FIXTURES="${CPUDETECT_FIXTURES}")

# One program per folder of tests/, named after it; its files are test_*.cpp.
file(GLOB TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
foreach(dir ${TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "system" OR name STREQUAL "fixtures" OR name STREQUAL "testlib")
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE cpudetect_testlib)
  cpudetect_add_test_program(test_${name} ${name})
endforeach()

# The public codes header compiled as C, beside the test that checks the values a C host sees.
target_sources(test_cpu PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpu/codes_c.c)
# The public header's structs and export types compiled as C, beside the test of their layout;
# the test compares the header's version with the one the build took from it.
target_sources(test_eventlog PRIVATE ${PROJECT_SOURCE_DIR}/tests/eventlog/header_layout_c.c)
target_compile_definitions(test_eventlog PRIVATE CPUDETECT_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
# The host's tests put the library where the host was built to look for it.
target_compile_definitions(test_cli PRIVATE CPUDETECT_LIB_FROM_BIN="${CPUDETECT_LIB_FROM_BIN}")

# The system tests see only the exported surface: they load the shared library at run time.
file(GLOB SYSTEM_SOURCES CONFIGURE_DEPENDS tests/system/*.cpp)
if(SYSTEM_SOURCES)
  add_executable(test_system ${SYSTEM_SOURCES})
  target_include_directories(test_system PRIVATE include tests)
  target_link_libraries(test_system PRIVATE ${GTEST_LIBS} ${CMAKE_DL_LIBS})
  target_compile_definitions(test_system PRIVATE CPUDETECT_FIXTURES="${CPUDETECT_FIXTURES}")
  add_dependencies(test_system cpudetect)
  cpudetect_add_test_program(test_system system)
endif()
