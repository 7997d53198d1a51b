/*
** Texts, numbers and the fields of a line: character classes, comparisons, new texts,
** number conversion, escapes and field splitting. Texts are zero-terminated 8-bit texts;
** case is folded for the ASCII letters A-Z only.
*/
#ifndef CPUDETECT_SUPPORT_TEXT_H
#define CPUDETECT_SUPPORT_TEXT_H

#include <cstdint>

/* Character classes; the character is taken as a signed 8-bit value, so a byte above 0x7F
** belongs to none of them. */
int gen_is_alnum(int ch);     /* A-Z, a-z, 0-9 */
int gen_is_separator(int ch); /* "/" and "\\", on every platform */

/* White space. Each reader skips the white space of the text it reads; the sets differ on
** purpose, so each is named here once, with its readers and the reason it is what it is:
** - gen_is_blank: space, tab, line feed, carriage return, form feed. The blanks of a switch
**   file line (switches.cpp): a line end counts, so that a line kept with its end or written
**   with CR LF still reads; vertical tab does not, and makes the line one to warn about.
** - gen_is_space_or_tab: space and tab. What splits and trims the fields of a line
**   (gen_next_field's default separators, gen_take_field_trimmed): a line end is no blank
**   there but the end of the field, so that no field runs on into the next line.
** - gen_is_c_space: space and 9 to 13 (tab, line feed, vertical tab, form feed, carriage
**   return), isspace of the C library in the "C" locale. The readers that must agree with it:
**   gen_strtoul_int, which looks for the sign past what strtoull skips; the "%d" of a switch
**   value (switches.cpp), read as scanf reads it; and the cleaning of a 68k "NONE (" entry
**   (names.cpp), which takes away every white space character.
** - gen_is_number_space: space and 8 to 13. What gen_strtoll skips before a number:
**   backspace too, the rule this conversion has always had, so a text reads as it did.
** The JSON reader keeps JSON's own four (space, tab, line feed, carriage return) in its
** character table: there a form feed is an error. */
int gen_is_blank(int ch);
int gen_is_space_or_tab(int ch);
int gen_is_c_space(int ch);
int gen_is_number_space(int ch);

/* Comparisons. None of them fails; a null argument is answered as stated. */
/* 1 when equal ignoring ASCII case; two nulls are equal, one null is unequal. */
int gen_strequal(const char *a, const char *b);
/* Byte comparison, negative, 0 or positive; null reads as the empty text. */
int gen_strcmp0(const char *a, const char *b);
/* -1, 0 or 1 over lower-cased bytes; null reads as the empty text; a text that ends first is
** smaller. */
int gen_strcasecmp(const char *a, const char *b);
/* 1 when text begins with prefix (case counts); with a null argument, 1 only when prefix is
** null. The _n form compares at most n bytes of prefix. */
int gen_starts_with(const char *text, const char *prefix);
int gen_starts_with_n(const char *text, const char *prefix, int n);
/* 1 when text ends with suffix; a null suffix gives 1, a null text 0. */
int gen_ends_with(const char *text, const char *suffix);
/* The first occurrence of part inside text, or null; null arguments and an empty part give
** null. */
const char *gen_strstr(const char *text, const char *part);
/* 1 when text holds "://" whose ":" is its first ":" and whose first "/" is its first "/". */
int gen_is_url(const char *text);

/* New texts. Each result comes from gen_calloc and the caller frees it with gen_free; the
** arguments stay the caller's, except where a function says it releases one. */
/* A copy; null gives null. */
char *gen_strdup(const char *text);
/* n + 1 zeroed bytes holding at most n bytes of text (the copy stops at its terminator);
** a null text or a negative n gives null. */
char *gen_strndup(const char *text, int64_t n);
/* a then b; when either is null or empty, a copy of the other (null when both are null). */
char *gen_strcat2(const char *a, const char *b);
char *gen_strcat3(const char *a, const char *b, const char *c);
/* a, ch, b; a null a gives a copy of b, ch 0 gives gen_strcat2 (a, b), a null b a copy of a. */
char *gen_strjoin_char(const char *a, char ch, const char *b);
/* As gen_strjoin_char, then releases a (which must come from gen_calloc, or be null). */
char *gen_strappend_char(char *a, char ch, const char *b);

/* Numbers. */
/* Signed 64-bit conversion: base 0 reads a "0x" or "0" prefix; a base outside 2..36 sets
** errno to EINVAL, stores text in *end and gives 0; a value out of range sets ERANGE and gives
** the limit of its sign; *end is text itself when no digit was read. A null text is fatal. */
int64_t gen_strtoll(const char *text, char **end, int base);
/* The runtime's unsigned conversion narrowed to 32 bits: a magnitude beyond 32 bits gives
** 0xFFFFFFFF with ERANGE; a null text gives 0 and a null *end. */
uint32_t gen_strtoul_int(const char *text, char **end, int base);
/* One character, a C escape decoded, and *position moved past it; at the terminator it
** gives 0 and stays put; a backslash at the end gives 0 and moves by one. */
int gen_decode_escape(const char **position);
/* A new text with escapes decoded and, when text starts with a quote, every such quote
** dropped; null gives null. */
char *gen_unquote(const char *text);

/* Fields of a line: separators is an array of count characters; a negative count means
** space and tab. A field ends before a separator, a carriage return, a line feed or the end;
** a field starting with '"' runs past its closing quote. */
/* The end of the field at text; a stop character at text itself makes a field of one.
** A null or empty text gives text. */
const char *gen_next_field(const char *text, const char *separators, int count);
/* A new text of the field at text, unquoted when unquote is set and it starts with '"';
** null for a null text or an empty field. *end (when end is not null) gets the field's end. */
char *gen_take_field(const char *text, const char *separators, int count, const char **end, int unquote);
/* As gen_take_field with spaces and tabs skipped before the field and after its end. */
char *gen_take_field_trimmed(const char *text, const char *separators, int count, const char **end,
                             int unquote);

#endif
