/*
** Texts, numbers and line fields: character classes, comparisons, new texts, number
** conversion, C escapes and the splitting of a line into fields.
*/
#include "support/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/memory.h"
#include "support/messages.h"

/* --- character classes ------------------------------------------------------------- */

int gen_is_blank(int ch) {
  signed char c = (signed char)ch;
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

int gen_is_space_or_tab(int ch) {
  signed char c = (signed char)ch;
  return c == ' ' || c == '\t';
}

int gen_is_c_space(int ch) {
  signed char c = (signed char)ch;
  return c == ' ' || (c >= '\t' && c <= '\r');
}

int gen_is_number_space(int ch) {
  signed char c = (signed char)ch;
  return c == ' ' || (c >= '\b' && c <= '\r');
}

int gen_is_alnum(int ch) {
  signed char c = (signed char)ch;
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int gen_is_separator(int ch) {
  signed char c = (signed char)ch;
  return c == '/' || c == '\\';
}

// Takes an unsigned byte so that bytes above 0x7F stay in 128 to 255 and pass through unchanged;
// callers that order texts by the result then place them after ASCII.
static int lower_ascii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

/* --- comparisons ------------------------------------------------------------------- */

int gen_strequal(const char *a, const char *b) {
  if (!a || !b) return a == b;
  for (;; a++, b++) {
    // Once this test passes, a terminator in a is matched by one in b, so checking a alone below
    // is enough to stop both pointers.
    if (lower_ascii((unsigned char)*a) != lower_ascii((unsigned char)*b)) return 0;
    if (!*a) return 1;
  }
}

int gen_strcmp0(const char *a, const char *b) {
  return strcmp(a ? a : "", b ? b : "");
}

int gen_strcasecmp(const char *a, const char *b) {
  const unsigned char *x = (const unsigned char *)(a ? a : "");
  const unsigned char *y = (const unsigned char *)(b ? b : "");
  for (;; x++, y++) {
    if (!*x) return *y ? -1 : 0;
    if (!*y) return 1;
    // Folding to lower case also decides the order: "_" (95) sorts before "A", which is compared
    // as "a" (97).
    int cx = lower_ascii(*x), cy = lower_ascii(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
}

int gen_starts_with(const char *text, const char *prefix) {
  if (!text || !prefix) return prefix == nullptr;
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

int gen_starts_with_n(const char *text, const char *prefix, int n) {
  if (!text || !prefix) return prefix == nullptr;
  // A text shorter than prefix differs at its own terminator, so the loop returns before reading
  // past it. An n of 0 or less compares nothing and gives 1.
  for (int i = 0; i < n && prefix[i]; i++)
    if (text[i] != prefix[i]) return 0;
  return 1;
}

int gen_ends_with(const char *text, const char *suffix) {
  if (!suffix) return 1;
  if (!text) return 0;
  size_t lt = strlen(text), ls = strlen(suffix);
  // The length test must come first: with a longer suffix, lt - ls would wrap around and memcmp
  // would read outside text.
  return ls <= lt && memcmp(text + lt - ls, suffix, ls) == 0;
}

const char *gen_strstr(const char *text, const char *part) {
  // strstr finds an empty part at the start of any text; the test on *part turns that case into
  // null.
  if (!text || !part || !*part) return nullptr;
  return strstr(text, part);
}

int gen_is_url(const char *text) {
  if (!text) return 0;
  const char *colon = strchr(text, ':');
  if (!colon || colon[1] != '/' || colon[2] != '/') return 0;
  const char *slash = strchr(text, '/');
  return slash == colon + 1;
}

/* --- new texts ----------------------------------------------------------------------- */

/* Every function here gives a new text from gen_calloc (the caller frees it with gen_free),
** or null where stated. */

char *gen_strdup(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  char *copy = (char *)gen_calloc(1, n + 1);
  memcpy(copy, text, n);
  return copy;
}

char *gen_strndup(const char *text, int64_t n) {
  if (!text || n < 0) return nullptr;
  char *copy = (char *)gen_calloc(1, (uint64_t)n + 1);
  // The bound is tested before the byte is read, so text needs no terminator within its first n
  // bytes. The zeroed allocation terminates the copy.
  for (int64_t i = 0; i < n && text[i]; i++)
    copy[i] = text[i];
  return copy;
}

char *gen_strcat2(const char *a, const char *b) {
  if (!a || !*a) return gen_strdup(b);
  if (!b || !*b) return gen_strdup(a);
  size_t la = strlen(a), lb = strlen(b);
  char *text = (char *)gen_calloc(1, la + lb + 1);
  memcpy(text, a, la);
  memcpy(text + la, b, lb);
  return text;
}

char *gen_strcat3(const char *a, const char *b, const char *c) {
  char *ab = gen_strcat2(a, b);
  // gen_strcat2 gives a separate text even when c is null or empty, so ab can be released without
  // touching the result.
  char *abc = gen_strcat2(ab, c);
  gen_free(ab);
  return abc;
}

char *gen_strjoin_char(const char *a, char ch, const char *b) {
  if (!a) return gen_strdup(b);
  if (ch == 0) return gen_strcat2(a, b);
  if (!b) return gen_strdup(a);
  // Only null drops the joining character, unlike the empty texts in gen_strcat2: "" and "x"
  // joined by "/" give "/x". The 2 extra bytes hold ch and the terminator.
  size_t la = strlen(a), lb = strlen(b);
  char *text = (char *)gen_calloc(1, la + lb + 2);
  memcpy(text, a, la);
  text[la] = ch;
  memcpy(text + la + 1, b, lb);
  return text;
}

char *gen_strappend_char(char *a, char ch, const char *b) {
  // The join is complete before a is released, so b may point into a.
  char *text = gen_strjoin_char(a, ch, b);
  gen_free(a);
  return text;
}

/* --- numbers ----------------------------------------------------------------------- */

static int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any accepted base, so the single "less than base" test in the callers also stops
  // at the terminator and at punctuation.
  return 99;
}

int64_t gen_strtoll(const char *text, char **end, int base) {
  if (!text) gen_fatal(1, "gen_strtoll(): str is NULL");
  const char *p = text;
  while (gen_is_number_space(*p))
    p++;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (base == 0) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    } else {
      base = p[0] == '0' ? 8 : 10;
    }
  } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
  }
  if (base < 2 || base > 36) {
    errno = EINVAL;
    if (end) *end = (char *)text;
    return 0;
  }
  const uint64_t limit = UINT64_MAX / (uint64_t)base;
  uint64_t magnitude = 0;
  bool overflow = false, any = false;
  for (int d; (d = digit_value((unsigned char)*p)) < base; p++) {
    any = true;
    if (overflow) continue;
    if (magnitude >= limit) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * (uint64_t)base + (uint64_t)d;
  }
  if (end) *end = (char *)(any ? p : text);
  const uint64_t most_negative = (uint64_t)INT64_MAX + 1;
  if (overflow || magnitude > (negative ? most_negative : (uint64_t)INT64_MAX)) {
    errno = ERANGE;
    return negative ? INT64_MIN : INT64_MAX;
  }
  return negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
}

/* The runtime's unsigned conversion with a 32-bit result on every platform: a magnitude
** beyond 32 bits gives 0xFFFFFFFF and ERANGE, as where the runtime's unsigned long is 32 bits. */
uint32_t gen_strtoul_int(const char *text, char **end, int base) {
  if (!text) {
    if (end) *end = nullptr;
    return 0;
  }
  const char *p = text;
  while (gen_is_c_space(*p))
    p++;
  bool negative = *p == '-';
  int saved = errno;
  errno = 0;
  unsigned long long value = strtoull(text, end, base);
  bool range = errno == ERANGE;
  if (!errno) errno = saved;
  unsigned long long magnitude = negative ? 0 - value : value;
  if (range || magnitude > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  return (uint32_t)value;
}

static int octal_value(char c) {
  return (c >= '0' && c <= '7') ? c - '0' : -1;
}

int gen_decode_escape(const char **position) {
  const char *p = *position;
  if (!*p) return 0; /* never step past the terminator */
  if (*p != '\\') {
    *position = p + 1;
    return (unsigned char)*p;
  }
  p++;
  int value;
  switch (*p) {
  case 0:
    *position = p;
    return 0;
  case 'a':
    value = 7;
    break;
  case 'b':
    value = 8;
    break;
  case 'f':
    value = 12;
    break;
  case 'n':
    value = 10;
    break;
  case 'r':
    value = 13;
    break;
  case 't':
    value = 9;
    break;
  case 'v':
    value = 11;
    break;
  case 'x': {
    value = 0;
    p++;
    // At most two digits are taken: "\x414" gives 4 * 16 + 1 = 65 and leaves the last "4" as an
    // ordinary character. With no digit after the "x" the value is 0.
    for (int i = 0; i < 2 && digit_value((unsigned char)*p) < 16; i++, p++)
      value = value * 16 + digit_value((unsigned char)*p);
    *position = p;
    return value;
  }
  default:
    if (octal_value(*p) >= 0) {
      value = 0;
      // Up to three octal digits: "\101" gives (1 * 8 + 0) * 8 + 1 = 65. An "8" or "9" ends the
      // number.
      for (int i = 0; i < 3 && octal_value(*p) >= 0; i++, p++)
        value = value * 8 + octal_value(*p);
      *position = p;
      return value;
    }
    // An unknown escape stands for the character itself, which is how an escaped quote or
    // backslash is decoded.
    value = (unsigned char)*p;
    break;
  }
  *position = p + 1;
  return value;
}

char *gen_unquote(const char *text) {
  if (!text) return nullptr;
  // Decoding never produces more characters than it reads, so the length of text is enough room.
  char *out = (char *)gen_calloc(1, strlen(text) + 1);
  char quote = (text[0] == '"' || text[0] == '\'') ? text[0] : 0;
  size_t n = 0;
  const char *p = text;
  while (*p) {
    // Only a bare quote is dropped here. An escaped one begins with a backslash, so it reaches
    // gen_decode_escape and is kept.
    if (quote && *p == quote) {
      p++;
      continue;
    }
    out[n++] = (char)gen_decode_escape(&p);
  }
  return out;
}

/* --- fields ------------------------------------------------------------------------ */

static bool is_field_stop(char c, const char *separators, int count) {
  if (c == 0 || c == '\r' || c == '\n') return true;
  if (count < 0) return gen_is_space_or_tab(c);
  for (int i = 0; i < count; i++)
    if (separators[i] == c) return true;
  return false;
}

const char *gen_next_field(const char *text, const char *separators, int count) {
  if (!text || !*text) return text;
  const char *p = text;
  if (*p == '"') {
    for (p++; *p; p++) {
      // Skipping the escaped character keeps \" from closing the field; the test on p[1] keeps a
      // final backslash from carrying p past the terminator.
      if (*p == '\\' && p[1]) {
        p++;
      } else if (*p == '"') {
        return p + 1;
      }
    }
    return p;
  }
  while (!is_field_stop(*p, separators, count))
    p++;
  // Stepping over a stop character guarantees progress for a caller looping over a line: with ","
  // as separator, "a,b" yields "a", then ",", then "b".
  return p == text ? p + 1 : p;
}

char *gen_take_field(const char *text, const char *separators, int count, const char **end, int unquote) {
  const char *stop = gen_next_field(text, separators, count);
  if (end) *end = stop;
  // *end is already stored, so the caller has a position even when null is returned. The two
  // pointers are equal only at the end of the text.
  if (!text || stop == text) return nullptr;
  char *field = gen_strndup(text, stop - text);
  if (unquote && field[0] == '"') {
    char *plain = gen_unquote(field);
    gen_free(field);
    return plain;
  }
  return field;
}

char *gen_take_field_trimmed(const char *text, const char *separators, int count, const char **end,
                             int unquote) {
  // With a negative count this also keeps a leading blank from being returned as a field of its
  // own: "  a  b" gives "a" with *end at "b".
  while (text && gen_is_space_or_tab(*text))
    text++;
  const char *stop = nullptr;
  char *field = gen_take_field(text, separators, count, &stop, unquote);
  while (stop && gen_is_space_or_tab(*stop))
    stop++;
  if (end) *end = stop;
  return field;
}
