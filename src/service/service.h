/*
** The JSON-RPC layer: method table, dispatcher and the per-call error record that closes
** every method result.
*/
#ifndef CPUDETECT_SERVICE_SERVICE_H
#define CPUDETECT_SERVICE_SERVICE_H

#include <cstdint>

#include "json/json.h"

/* Takes the borrowed "params" value; gives a new result object owned by the caller. */
typedef JsonValue *(*MethodHandler)(JsonValue *params);

struct CallError {
  char msg[160]; /* NUL-terminated, at most 159 characters; empty when no error */
  uint8_t fatal; /* non-zero when the error is fatal for the caller's purpose */
};

void CallErrorClear(CallError *record);
void CallErrorSet(CallError *record, int fatal, const char *format, ...);
/* Appends "error" {"msg", "fatal"} to result and gives result. */
JsonValue *CallErrorAttach(JsonValue *result, const CallError *record);

void JrRegisterMethod(const char *name, MethodHandler handler);
const char *JrDispatch(const char *request);

/* Puts a new, empty method table into the slot; the table there before is freed. */
void JrNewMethodTable(void);
/* Frees the method table and leaves the slot empty, as before the first InitCpuDetect. */
void JrClearMethodTable(void);
/* The handler bound to name, or null; the lookup reorganises the table. */
MethodHandler JrLookupMethod(const char *name);

/* Each frees the values handed to it (request and id may be null), writes the response and
** gives the text kept in the last-response slot (owned by the library). */
const char *JrResultResponse(JsonValue *result, JsonValue *id, JsonValue *request);
const char *JrErrorResponse(int code, const char *message, JsonValue *id, JsonValue *request);
/* Frees the previous response, takes the buffer's text into the slot and gives it. */
const char *JrKeepResponse(TextBuffer *buffer);

#endif
