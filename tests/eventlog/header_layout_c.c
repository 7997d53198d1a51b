/*
** The public header as a C host compiles it: the event-log structs at the offsets the
** library reads and writes, checked when this file is built, and the export types usable
** as the host's own declarations of the five functions.
*/
#include <stddef.h>

#include "cpudetect/cpudetect.h"

_Static_assert(sizeof(void *) == 8, "the library is 64-bit only");
_Static_assert(offsetof(cpudetect_log_descriptor, version) == 0, "version");
_Static_assert(offsetof(cpudetect_log_descriptor, create_thread_buffer) == 8, "create_thread_buffer");
_Static_assert(offsetof(cpudetect_log_descriptor, query_thread_slot) == 16, "query_thread_slot");
_Static_assert(offsetof(cpudetect_log_descriptor, hook_flag) == 24, "hook_flag");
_Static_assert(offsetof(cpudetect_log_descriptor, release) == 32, "release");
_Static_assert(offsetof(cpudetect_log_descriptor, allocate) == 40, "allocate");
_Static_assert(offsetof(cpudetect_log_descriptor, write_record) == 56, "write_record");
_Static_assert(sizeof(cpudetect_log_descriptor) == 64, "eight fields of 8 bytes");

_Static_assert(offsetof(cpudetect_thread_buffer, write_ptr) == 0, "write_ptr");
_Static_assert(offsetof(cpudetect_thread_buffer, busy) == 8, "busy");
_Static_assert(offsetof(cpudetect_thread_buffer, start) == 16, "start");
_Static_assert(offsetof(cpudetect_thread_buffer, wrap_limit) == 24, "wrap_limit");
_Static_assert(offsetof(cpudetect_thread_buffer, tsc_high) == 32, "tsc_high");
_Static_assert(offsetof(cpudetect_thread_buffer, wrap_end) == 40, "wrap_end");
_Static_assert(sizeof(cpudetect_thread_buffer) == 48, "the header's size");

/* The export types hold the exports as declared: a mismatch is an incompatible assignment. */
const cpudetect_init_fn header_c_init = InitCpuDetect;
const cpudetect_dispatch_fn header_c_dispatch = CpuDetectDispatch;
const cpudetect_switch_registration_fn header_c_switches = GSwitch_SORegistrationCallback;
const cpudetect_log_registration_fn header_c_log = LUMEN_SharedLibraryRegistrationCallbackV2;
const cpudetect_log_version_fn header_c_log_version = LUMEN_GetSharedLibraryLoggingVersion;

/* The version the C compiler sees, for the C++ test beside this file. */
const char header_c_version[] = CPUDETECT_VERSION_STRING;
const int header_c_version_parts[3] = {CPUDETECT_VERSION_MAJOR, CPUDETECT_VERSION_MINOR,
                                       CPUDETECT_VERSION_PATCH};
