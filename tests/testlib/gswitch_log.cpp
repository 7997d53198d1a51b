/*
** Reads the "GSWITCH" records back through the command-line host's event log.
*/
#include "testlib/gswitch_log.h"

#include "cli.h"
#include "cpudetect/cpudetect.h"

namespace testlib {

void gswitch_log_attach(void) {
  CliLibrary lib{};
  lib.log_register = LUMEN_SharedLibraryRegistrationCallbackV2;
  lib.log_version = LUMEN_GetSharedLibraryLoggingVersion;
  cli_log_attach(lib);
}

std::vector<std::string> gswitch_log_texts(void) {
  std::vector<std::string> texts;
  for (const CliLogRecord &record : cli_log_records())
    if (record.tag == "GSWITCH") texts.push_back(record.text);
  return texts;
}

} // namespace testlib
