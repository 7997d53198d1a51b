/*
** The JSON-RPC layer: the start of the service, its method table, the dispatcher and the
** response texts.
*/
#ifndef CPUDETECT_SERVICE_SERVICE_H
#define CPUDETECT_SERVICE_SERVICE_H

#include "method/method.h"
#include "json/json.h"

/* Starts the support library with program_path (may be null) and binds the six methods
** into a fresh method table. */
void JrStartService(const char *program_path);

void JrRegisterMethod(const char *name, MethodHandler handler);
/* The thread-local slot of the per-thread request state, made (and the library pinned) on the
** first call; JrStartService makes it, so a loaded and started library stays loaded. */
uint32_t JrThreadSlot(void);
/* Answers one request text (null reads as empty) with the response text kept in the
** last-response slot. Every value made on the way, the request's and the result's, lives in
** the request arena, released at once before it returns. */
const char *JrDispatch(const char *request);

/* Puts a new, empty method table into the slot; the table there before is freed. */
void JrNewMethodTable(void);
/* Frees the method table and leaves the slot empty, as before the first InitCpuDetect. */
void JrClearMethodTable(void);
/* The handler bound to name, or null; the lookup writes nothing, so any number of threads may
** look names up at once. */
MethodHandler JrLookupMethod(const char *name);

/* Each writes the response, over the storage of the one before, hands it to JrKeepResponse
** and gives the text kept in the last-response slot (owned by the library, valid until the
** next response). The values handed to them (request and id may be null) are only read:
** they live in the request arena, which JrDispatch releases at once. */
const char *JrResultResponse(JsonValue *result, JsonValue *id, JsonValue *request);
const char *JrErrorResponse(int code, const char *message, JsonValue *id, JsonValue *request);
/* Frees the previous response, takes the buffer's text into the slot and gives it; the slot's
** own buffer, written in place, stays as it is. */
const char *JrKeepResponse(TextBuffer *buffer);

#endif
