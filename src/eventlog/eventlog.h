/*
** The event log: tagged, time-stamped records written into the host's per-thread buffers,
** found through the descriptor the host registers. Without registration nothing is written.
*/
#ifndef CPUDETECT_EVENTLOG_EVENTLOG_H
#define CPUDETECT_EVENTLOG_EVENTLOG_H

#include <cstdint>

#include "cpudetect/cpudetect.h"

/* Writes one kind-4 tagged text record for the calling thread. */
void LUMEN_LogString(const char *tag, const char *text);
void LUMEN_WriteRecord(const char *tag, const void *data, uint32_t kind, uint32_t extra);
/* The calling thread's buffer, created through the host when there is none; or null. */
void *LUMEN_GetThreadBuffer(void);

#endif
