/*
** Test helpers for the texts the library hands out: a new text's value (released on the
** way) and a borrowed text's value, both with "<null>" for an absent text.
*/
#ifndef CPUDETECT_TESTS_TEXTS_H
#define CPUDETECT_TESTS_TEXTS_H

#include <string>

#include "support/memory.h"

namespace testlib {

/* The value of a new text from gen_calloc, or "<null>"; the text is freed. */
inline std::string take(char *text) {
  std::string value = text ? text : "<null>";
  gen_free(text);
  return value;
}

/* The value of a borrowed text, or "<null>". */
inline std::string borrowed(const char *text) {
  return text ? text : "<null>";
}

/* An absent text, in tables of cases. */
inline constexpr const char *N = nullptr;

} // namespace testlib

#endif
