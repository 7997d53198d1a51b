/*
** The method contract: the handler type every JSON-RPC method implements and the per-call
** error record whose "error" member closes every method result.
*/
#ifndef CPUDETECT_METHOD_METHOD_H
#define CPUDETECT_METHOD_METHOD_H

#include <cstddef>
#include <cstdint>

#include "support/format.h"
#include "json/json.h"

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

/* A parameter a handler requires: its key and where its value goes, a 32-bit integer
** (number) or a text borrowed from params (text); the other pointer is null. */
struct MethodParam {
  const char *key;
  int32_t *number;
  const char **text;
};

/* The start every handler shares: *result becomes a new result object and record is cleared,
** then the params are read into wanted in order. False at the first one missing or of another
** kind, the record then saying "Required parameter missing" (not fatal): the handler adds no
** member and gives CallErrorAttach (*result, record). */
bool MethodBegin(const JsonValue *params, const MethodParam *wanted, size_t count, JsonValue **result,
                 CallError *record);

#endif
