/*
** The per-call error record: cleared, set from a format, and attached as the result's last
** member "error"; and the start of every handler, which reads its params.
*/
#include "method/method.h"

#include <cstdarg>

#include "support/format.h"

void CallErrorClear(CallError *record) {
  record->msg[0] = 0;
  record->fatal = 0;
}

void CallErrorSet(CallError *record, int fatal, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = gen_vsnprintf(record->msg, sizeof(record->msg), format, args);
  va_end(args);
  if (length < 0) record->msg[0] = 0;
  record->msg[sizeof(record->msg) - 1] = 0;
  record->fatal = fatal ? 1 : 0;
}

JsonValue *CallErrorAttach(JsonValue *result, const CallError *record) {
  JsonValue *error = JsonNewObject();
  JsonObjectAddString(error, "msg", record->msg);
  JsonObjectAddBool(error, "fatal", record->fatal ? 1 : 0);
  if (!JsonObjectAdd(result, "error", error)) JsonFree(error);
  return result;
}

bool MethodBegin(const JsonValue *params, const MethodParam *wanted, size_t count, JsonValue **result,
                 CallError *record) {
  *result = JsonNewObject();
  CallErrorClear(record);
  for (size_t i = 0; i < count; i++) {
    const MethodParam &param = wanted[i];
    bool found = param.number ? JsonObjectGetInt32(params, param.key, param.number)
                              : JsonObjectGetString(params, param.key, param.text);
    if (!found) {
      CallErrorSet(record, 0, "Required parameter missing");
      return false;
    }
  }
  return true;
}
