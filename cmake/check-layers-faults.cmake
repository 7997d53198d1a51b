# Shows that the layer check fails where it must: writes a small tree with one include of
# every kind, lawful and not, runs check-layers.cmake over it, and fails unless the check
# fails naming exactly the unlawful ones.
#   cmake -DWORK_DIR=<scratch folder> -P cmake/check-layers-faults.cmake
file(REMOVE_RECURSE ${WORK_DIR})

# file, its include line, whether the check is to name it
set(cases
    "support/down.cpp|#include \"platform/platform.h\"|lawful"
    "support/own.cpp|#include \"support/text.h\"|lawful"
    "support/same_folder.cpp|#include \"text.h\"|lawful"
    "support/system.cpp|#include <sys/stat.h>|lawful"
    "support/public.cpp|#include \"cpudetect/codes.h\"|lawful"
    "support/public_relative.cpp|#include \"../../include/cpudetect/codes.h\"|lawful"
    "support/down_relative.cpp|#include \"../eventlog/eventlog.h\"|lawful"
    "support/up.cpp|#include \"service/service.h\"|fault"
    "support/up_relative.cpp|#include \"../json/json.h\"|fault"
    "support/up_angle.cpp|#include <cpu/names.h>|fault"
    "support/up_blanks.cpp|#  include \"switches/switches.h\"|fault"
    "support/up_c.c|#include \"startup/startup.h\"|fault"
    "support/up_header.h|#include \"cpumap/cpumap.h\"|fault"
    "support/outside.cpp|#include \"../../tools/cpudetect/cli.h\"|fault"
    "support/unknown.cpp|#include \"tools/cli.h\"|fault"
    "cpu/sideways.cpp|#include \"exec/analyze.h\"|fault"
    "misc/folder.cpp|#include \"support/text.h\"|fault")

set(expected_faults 0)
list(LENGTH cases file_count)
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  file(WRITE ${WORK_DIR}/src/${file} "/* a file of the layer check's own test */\n${line}\n")
  if(entry MATCHES "\\|fault$")
    math(EXPR expected_faults "${expected_faults} + 1")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check-layers.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(problems "")
if(status EQUAL 0)
  string(APPEND problems "the check passed a tree with unlawful includes\n")
endif()
if(NOT out MATCHES "${file_count} files checked, ${expected_faults} faults")
  string(APPEND problems "expected ${file_count} files checked, ${expected_faults} faults\n")
endif()
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 file)
  string(FIND "${out}" "src/${file}:" at)
  if(entry MATCHES "\\|fault$" AND at LESS 0)
    string(APPEND problems "src/${file} was not named\n")
  elseif(entry MATCHES "\\|lawful$" AND NOT at LESS 0)
    string(APPEND problems "src/${file} was named, yet its include is lawful\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(problems)
  message(FATAL_ERROR "${problems}the check said:\n${out}")
endif()
message(STATUS "the check named all ${expected_faults} unlawful includes of ${file_count} files")
