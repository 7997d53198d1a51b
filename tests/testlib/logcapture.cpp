/*
** The library's event-log records as tests see them: the host-side log of the command-line
** host, registered through the library's own registration export.
*/
#include "testlib/logcapture.h"

#include "cpudetect/cpudetect.h"

namespace testlib {

void log_attach() {
  CliLibrary lib{};
  lib.log_register = LUMEN_SharedLibraryRegistrationCallbackV2;
  lib.log_version = LUMEN_GetSharedLibraryLoggingVersion;
  cli_log_attach(lib);
  cli_log_clear();
}

std::vector<CliLogRecord> log_records() {
  return cli_log_records();
}

void log_clear() {
  cli_log_clear();
}

} // namespace testlib
