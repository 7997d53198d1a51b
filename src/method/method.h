/*
** The method contract: the handler type every JSON-RPC method implements and the per-call
** error record whose "error" member closes every method result.
*/
#ifndef CPUDETECT_METHOD_METHOD_H
#define CPUDETECT_METHOD_METHOD_H

#include <cstdint>

#include "json/json.h"
#include "support/format.h"

/* Takes the borrowed "params" value; gives a new result object owned by the caller. */
typedef JsonValue *(*MethodHandler)(JsonValue *params);

struct CallError {
  char msg[160]; /* NUL-terminated, at most 159 characters; empty when no error */
  uint8_t fatal; /* non-zero when the error is fatal for the caller's purpose */
};

void CallErrorClear(CallError *record);
/* A text cut to the record's size; a format that fails leaves the message empty. */
void CallErrorSet(CallError *record, int fatal, const char *format, ...) GEN_PRINTF_FORMAT(3, 4);
/* Appends "error" {"msg", "fatal"} to result and gives result. */
JsonValue *CallErrorAttach(JsonValue *result, const CallError *record);

#endif
