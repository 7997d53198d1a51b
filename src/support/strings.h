/*
** Text, path, number and environment utilities shared by the whole library. Texts are
** zero-terminated 8-bit texts; new texts come from gen_calloc and the caller frees them
** with gen_free. "/" and "\\" both separate path components on every platform.
*/
#ifndef CPUDETECT_SUPPORT_STRINGS_H
#define CPUDETECT_SUPPORT_STRINGS_H

#include <cstdint>

/* Character classes (the character taken as a signed 8-bit value). */
int gen_is_blank(int ch);
int gen_is_space_or_tab(int ch);
int gen_is_alnum(int ch);
int gen_is_separator(int ch);

/* Comparisons. */
int gen_strequal(const char *a, const char *b);
int gen_strcmp0(const char *a, const char *b);
int gen_strcasecmp(const char *a, const char *b);
int gen_starts_with(const char *text, const char *prefix);
int gen_starts_with_n(const char *text, const char *prefix, int n);
int gen_ends_with(const char *text, const char *suffix);
const char *gen_strstr(const char *text, const char *part);
int gen_is_url(const char *text);

/* New texts. */
char *gen_strdup(const char *text);
char *gen_strndup(const char *text, int64_t n);
char *gen_strcat2(const char *a, const char *b);
char *gen_strcat3(const char *a, const char *b, const char *c);
char *gen_strjoin_char(const char *a, char ch, const char *b);
char *gen_strappend_char(char *a, char ch, const char *b);

/* Paths. */
int gen_is_absolute_path(const char *path);
const char *gen_basename(const char *path);
int gen_is_bare_name(const char *path);
char *gen_dirname(const char *path);
char *gen_replace_extension(const char *path, const char *ext);
const char *gen_extension(const char *path);
char *gen_path_join(const char *dir, const char *name);
char *gen_path_join_free(char *dir, const char *name);
char *gen_path_join2(const char *a, const char *b);
char *gen_path_join3(const char *a, const char *b, const char *c);
void gen_clean_path(char *path, int native);
char *gen_relative_path(const char *base, const char *target, int resolve, int depth);
char *gen_read_first_line(const char *path);
char *gen_read_first_line_in(const char *a, const char *b, const char *c, const char *default_text);
int gen_mkdir(const char *path, int mode);
int gen_is_xp_or_later(void);

/* Numbers. */
int64_t gen_strtoll(const char *text, char **end, int base);
uint32_t gen_strtoul_int(const char *text, char **end, int base);
int gen_decode_escape(const char **position);
char *gen_unquote(const char *text);

/* Fields of a line: separators is an array of count characters; a negative count means
** space and tab. */
const char *gen_next_field(const char *text, const char *separators, int count);
char *gen_take_field(const char *text, const char *separators, int count, const char **end, int unquote);
char *gen_take_field_trimmed(const char *text, const char *separators, int count, const char **end,
                             int unquote);

/* Environment. */
const char *gen_getenv(const char *name, const char *default_value);
int gen_setenv(const char *name, const char *value);

#endif
