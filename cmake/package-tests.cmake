# The package tests (label "package"): tests/package/package_test.sh installs the build into
# a fresh prefix below the build tree, then each further test builds a C host against it
# (find_package, pkg-config, FetchContent of the source tree), runs the installed and the
# archived command-line host, on Linux installs a build with another library directory and
# runs its host, and on Windows reads the DLL's exports and version resource.
# Sanitizer and fuzz builds leave them out: a plain C host cannot load an instrumented library.
if(CPUDETECT_SANITIZE OR CPUDETECT_FUZZ OR NOT CPUDETECT_INSTALL)
  return()
endif()
find_program(CPUDETECT_BASH bash REQUIRED)
set(PACKAGE_WINE_FIXTURE "")
if(CMAKE_CROSSCOMPILING)
  set(PACKAGE_WINE_FIXTURE wineprefix) # the shared wine prefix, made once
endif()

set(PACKAGE_TEST_ENV ${CPUDETECT_TEST_ENV} "BUILD=${PROJECT_BINARY_DIR}" "SOURCE=${PROJECT_SOURCE_DIR}"
    "WORK=${PROJECT_BINARY_DIR}/package-test" "CMAKE=${CMAKE_COMMAND}" "CPACK=${CMAKE_CPACK_COMMAND}"
    "CC=${CMAKE_C_COMPILER}" "CXX=${CMAKE_CXX_COMPILER}")
set(PACKAGE_TEST_STEPS install find-package pkg-config fetchcontent cli cpack)
if(WIN32)
  # Wine starts through the tests' wrapper, without address-space randomisation.
  list(APPEND PACKAGE_TEST_ENV PLATFORM=windows "TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}" "WINE=${CPUDETECT_TEST_EMULATOR}"
       "NM=${CMAKE_NM}" "OBJDUMP=${CMAKE_OBJDUMP}")
  list(APPEND PACKAGE_TEST_STEPS exports version-resource)
else()
  list(APPEND PACKAGE_TEST_ENV PLATFORM=linux)
  list(APPEND PACKAGE_TEST_STEPS libdir)
endif()

foreach(step ${PACKAGE_TEST_STEPS})
  add_test(NAME package.${step} COMMAND ${CPUDETECT_BASH} ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${step})
  set_tests_properties(package.${step} PROPERTIES LABELS package ENVIRONMENT "${PACKAGE_TEST_ENV}" TIMEOUT 900)
  if(step STREQUAL "install")
    set_tests_properties(package.${step} PROPERTIES FIXTURES_SETUP package_prefix
                         FIXTURES_REQUIRED "${PACKAGE_WINE_FIXTURE}")
  else()
    set_tests_properties(package.${step} PROPERTIES FIXTURES_REQUIRED "package_prefix;${PACKAGE_WINE_FIXTURE}")
  endif()
endforeach()
