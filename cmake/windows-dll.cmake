# The Windows DLL's own pieces: its export list cpudetect.def (the functions the public
# header declares, nothing else), its version resource, and cpudetect.lib, the import
# library that MSVC-built hosts link; mingw hosts link libcpudetect.dll.a.

# The exports are the header's CPUDETECT_API declarations, one name per declaration. The
# header and the licence are read here, so a change to either configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/cpudetect/cpudetect.h
                                                                ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/include/cpudetect/cpudetect.h CPUDETECT_API_LINES REGEX "^CPUDETECT_API ")
set(CPUDETECT_DEF_EXPORTS "")
foreach(line IN LISTS CPUDETECT_API_LINES)
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" name "${line}")
  string(APPEND CPUDETECT_DEF_EXPORTS "    ${CMAKE_MATCH_1}\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpudetect.def
     CONTENT "; cpudetect.dll's exports: the functions declared in cpudetect/cpudetect.h.\nLIBRARY cpudetect.dll\nEXPORTS\n@CPUDETECT_DEF_EXPORTS@"
     @ONLY)

# The resource's copyright text is the licence's copyright line.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE CPUDETECT_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
string(REPLACE "\"" "\"\"" CPUDETECT_COPYRIGHT "${CPUDETECT_COPYRIGHT}")
configure_file(${PROJECT_SOURCE_DIR}/src/service/version.rc.in ${PROJECT_BINARY_DIR}/version.rc @ONLY)

target_sources(cpudetect PRIVATE ${PROJECT_BINARY_DIR}/cpudetect.def ${PROJECT_BINARY_DIR}/version.rc)

# dlltool makes the import library from the .def file; it names the DLL, not its contents,
# so it is remade whenever the DLL is linked.
# It runs in the output directory because it names the library's internal symbols after
# the output path.
add_custom_command(TARGET cpudetect POST_BUILD
                   COMMAND ${CMAKE_DLLTOOL} -d ${PROJECT_BINARY_DIR}/cpudetect.def -D cpudetect.dll -l cpudetect.lib
                   WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:cpudetect>
                   VERBATIM)
