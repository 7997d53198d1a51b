# What `cmake --install` lays out: the public headers, the library (with its soname and
# development links on Linux; the DLL in bin/ and its import libraries in lib/ on Windows),
# the command-line host beside it in bin/, the CMake package, the pkg-config file, the man
# page and the documentation in share/doc/cpudetect/.
include(CMakePackageConfigHelpers)

# Everything below is one component, cpudetect; the separate debug information (below) is the
# component debug, which only an install that names it lays out.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME cpudetect)

set(CPUDETECT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/cpudetect)
set(CPUDETECT_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS cpudetect
        EXPORT cpudetectTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/cpudetect DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
if(WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/cpudetect.def $<TARGET_LINKER_FILE_DIR:cpudetect>/cpudetect.lib
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET cpudetect_cli)
  install(TARGETS cpudetect_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The CMake package: cpudetect::cpudetect, relocatable (paths relative to the package's
# own directory), any 1.x satisfies a request for 1.y with y <= x.
install(EXPORT cpudetectTargets NAMESPACE cpudetect:: DESTINATION ${CPUDETECT_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/cpudetectConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cpudetectConfig.cmake
                              INSTALL_DESTINATION ${CPUDETECT_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cpudetectConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cpudetectConfig.cmake ${PROJECT_BINARY_DIR}/cpudetectConfigVersion.cmake
        DESTINATION ${CPUDETECT_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own place, so an unpacked archive or
# an install with --prefix works as well as the configured prefix. An absolute library
# directory holds the .pc file too, and its place then says nothing of the prefix: the
# configured one is named, and the library directory as it stands.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(CPUDETECT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CPUDETECT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH pc_to_prefix /prefix/${CPUDETECT_PKGCONFIG_DIR} /prefix)
  set(CPUDETECT_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(CPUDETECT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(CPUDETECT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(CPUDETECT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpudetect.pc.in ${PROJECT_BINARY_DIR}/cpudetect.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cpudetect.pc DESTINATION ${CPUDETECT_PKGCONFIG_DIR})

# Documentation, and the host's manual page on Linux.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/doc/installation.md ${PROJECT_SOURCE_DIR}/doc/file-formats.md
              ${PROJECT_SOURCE_DIR}/doc/methods.md
              ${PROJECT_SOURCE_DIR}/doc/sample.gsw
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/cpudetect)
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/cpudetect.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Stripped binaries with their debug information in separate files, as Debian's packages ship
# them: after each link the library and the host are split into a stripped file, which the
# build tree, the install and the archive all carry, and <file>.debug in .debug/ beside it,
# which the stripped file names with a debug link (file name and CRC). The debug files install
# only as the component debug, into .debug/ beside the installed binaries, where gdb looks.
option(CPUDETECT_SPLIT_DEBUG "Strip the library and the host, keeping their debug information in separate files" OFF)
if(CPUDETECT_SPLIT_DEBUG)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "CPUDETECT_SPLIT_DEBUG needs objcopy (CMAKE_OBJCOPY)")
  endif()
  # The Linux library keeps the symbols its dynamic linking needs (--strip-unneeded); a
  # program, and a DLL, whose exports are a table of their own, need no symbol table at all.
  set(split_targets cpudetect)
  if(WIN32)
    set(cpudetect_SPLIT_STRIP --strip-all)
    set(cpudetect_SPLIT_DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    set(cpudetect_SPLIT_STRIP --strip-unneeded)
    set(cpudetect_SPLIT_DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  if(TARGET cpudetect_cli)
    list(APPEND split_targets cpudetect_cli)
    set(cpudetect_cli_SPLIT_STRIP --strip-all)
    set(cpudetect_cli_SPLIT_DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  foreach(target IN LISTS split_targets)
    set(file $<TARGET_FILE:${target}>)
    set(debug_file $<TARGET_FILE_DIR:${target}>/.debug/$<TARGET_FILE_NAME:${target}>.debug)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/.debug
                       COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${debug_file}
                       COMMAND ${CMAKE_OBJCOPY} ${${target}_SPLIT_STRIP} --add-gnu-debuglink=${debug_file} ${file}
                       VERBATIM)
    install(FILES ${debug_file} DESTINATION ${${target}_SPLIT_DESTINATION}/.debug COMPONENT debug EXCLUDE_FROM_ALL)
  endforeach()
endif()
