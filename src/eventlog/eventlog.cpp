/*
** Event log. (Interim: records are dropped; the support-library work replaces this file
** with the writer of the host's record layouts.)
*/
#include "eventlog/eventlog.h"

void LUMEN_LogString(const char *tag, const char *text) {}
void LUMEN_WriteRecord(const char *tag, const void *data, uint32_t kind, uint32_t extra) {}
void *LUMEN_GetThreadBuffer(void) { return nullptr; }
