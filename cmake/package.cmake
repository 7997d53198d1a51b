# CPack: the installed tree as one archive, a .tar.gz on Linux and a .zip on Windows,
# named cpudetect-<version>-<system> with everything below one directory of that name.
set(CPACK_PACKAGE_NAME cpudetect)
set(CPACK_PACKAGE_VENDOR cpudetect)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# A build with separate debug information makes a second archive of its own,
# cpudetect-<version>-<system>-debug, holding the .debug directories alone: unpacked over the
# first (both have the same top directory) it puts each file beside the binary it belongs to.
if(CPUDETECT_SPLIT_DEBUG)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL cpudetect debug)
  set(CPACK_ARCHIVE_CPUDETECT_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_ARCHIVE_CPUDETECT_FILE_NAME}-debug)
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# The release archives' check (label release): cpack run afresh, each binary of the package
# archive stripped and linked to its file of the -debug archive.
if(CPUDETECT_SPLIT_DEBUG AND CPUDETECT_TESTS)
  find_program(CPUDETECT_PYTHON NAMES python3 REQUIRED)
  add_test(NAME release.archives
           COMMAND ${CPUDETECT_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/check-release.py --build ${PROJECT_BINARY_DIR}
                   --work ${PROJECT_BINARY_DIR}/release-check --cpack ${CMAKE_CPACK_COMMAND}
                   --objdump ${CMAKE_OBJDUMP} --objcopy ${CMAKE_OBJCOPY})
  set_tests_properties(release.archives PROPERTIES LABELS release TIMEOUT 300)
endif()
