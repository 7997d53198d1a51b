/*
** The "GSWITCH" records of the event log as a test reads them: the command-line host's own
** event log is attached to the library linked into the test program.
*/
#ifndef CPUDETECT_TESTS_TESTLIB_GSWITCH_LOG_H
#define CPUDETECT_TESTS_TESTLIB_GSWITCH_LOG_H

#include <string>
#include <vector>

namespace testlib {

/* Registers the host's per-thread buffers with the library; call before start-up. */
void gswitch_log_attach(void);
/* The texts of the calling thread's "GSWITCH" records, oldest first. */
std::vector<std::string> gswitch_log_texts(void);

} // namespace testlib

#endif
