/*
** The library's event-log records as tests see them: the command-line host's event log,
** registered with the library linked into the test program.
*/
#ifndef CPUDETECT_TESTS_LOGCAPTURE_H
#define CPUDETECT_TESTS_LOGCAPTURE_H

#include <vector>

#include "cli.h"

namespace testlib {

/* Registers the host-side event log with the library (again, harmlessly, on later calls)
** and forgets the calling thread's records. */
void log_attach();
/* The records written on the calling thread since the last log_attach or log_clear,
** oldest first (tag, text, kind, time). */
std::vector<CliLogRecord> log_records();
void log_clear();

} // namespace testlib

#endif
