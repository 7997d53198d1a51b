/*
** Helpers shared by the JSON value model and the writer, not part of the JSON interface.
*/
#ifndef CPUDETECT_JSON_JSON_INTERNAL_H
#define CPUDETECT_JSON_JSON_INTERNAL_H

#include <cstdint>
#include <cstring>

/* Copies count bytes. Names and short texts are a few bytes long, and for them a call to
** memcpy costs more than the copy: up to 16 bytes are moved with two fixed-size copies that
** may overlap, never reading or writing outside the count bytes. */
inline void JsonCopyBytes(char *to, const char *from, uint64_t count) {
  if (count > 16) {
    memcpy(to, from, (size_t)count);
  } else if (count >= 8) {
    memcpy(to, from, 8);
    memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    memcpy(to, from, 4);
    memcpy(to + count - 4, from + count - 4, 4);
  } else if (count) {
    to[0] = from[0];
    to[count - 1] = from[count - 1];
    to[count / 2] = from[count / 2];
  }
}

#endif
