# Test programs: one GoogleTest program per source module under tests/, plus the system
# tests, which load the built library the way a host does.
if(CMAKE_CROSSCOMPILING)
  # The cross build compiles GoogleTest from the sources Debian ships.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

set(CPUDETECT_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures)
set(CPUDETECT_TEST_ENV "WINEDEBUG=-all" "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
    "ASAN_OPTIONS=detect_leaks=0" "UBSAN_OPTIONS=print_stacktrace=1")

# Under wine every test shares one prefix inside the build tree; it is made once, before
# the tests start, so parallel tests do not race to create it.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME wineprefix COMMAND ${CMAKE_COMMAND} -E env ${CPUDETECT_TEST_ENV} ${WINE_PROGRAM} wineboot -i)
  set_tests_properties(wineprefix PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT 600)
  set(CPUDETECT_TEST_FIXTURE wineprefix)
endif()

# Helpers shared by the test programs (temporary trees, file builders).
# The command-line host's event log is a real host's; tests read the library's records with it.
file(GLOB TESTLIB_SOURCES CONFIGURE_DEPENDS tests/testlib/*.cpp tools/cpudetect/hostlog.cpp)
add_library(cpudetect_testlib STATIC ${TESTLIB_SOURCES} tests/testlib/testlib.h)
target_include_directories(cpudetect_testlib PUBLIC tests src include tools/cpudetect)
target_link_libraries(cpudetect_testlib PUBLIC cpudetect_core ${GTEST_LIBS})
target_compile_definitions(cpudetect_testlib PUBLIC CPUDETECT_FIXTURES="${CPUDETECT_FIXTURES}")

file(GLOB TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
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
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${CPUDETECT_TEST_ENV}" TIMEOUT 900
                       FIXTURES_REQUIRED "${CPUDETECT_TEST_FIXTURE}")
endforeach()

# The system tests see only the exported surface: they load the shared library at run time.
file(GLOB SYSTEM_SOURCES CONFIGURE_DEPENDS tests/system/*.cpp)
if(SYSTEM_SOURCES)
  add_executable(test_system ${SYSTEM_SOURCES})
  target_include_directories(test_system PRIVATE include tests)
  target_link_libraries(test_system PRIVATE ${GTEST_LIBS} ${CMAKE_DL_LIBS})
  target_compile_definitions(test_system PRIVATE CPUDETECT_FIXTURES="${CPUDETECT_FIXTURES}")
  add_dependencies(test_system cpudetect)
  add_test(NAME system COMMAND test_system)
  set_tests_properties(system PROPERTIES ENVIRONMENT "${CPUDETECT_TEST_ENV}" TIMEOUT 900
                       FIXTURES_REQUIRED "${CPUDETECT_TEST_FIXTURE}")
endif()
