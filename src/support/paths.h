/*
** Paths in Windows conventions on every platform: "/" and "\\" both separate components, a
** letter and a colon name a drive, two separators and a server name start a network path.
** Paths the library writes use the native separator (PLAT_NATIVE_SEPARATOR).
*/
#ifndef CPUDETECT_SUPPORT_PATHS_H
#define CPUDETECT_SUPPORT_PATHS_H

/* Every new text here comes from gen_calloc and the caller frees it with gen_free; the
** arguments stay the caller's unless a function says it releases one. */

/* 1 when path starts with a separator, has ":" second, or is "~" alone or before a
** separator; null or empty gives 0. */
int gen_is_absolute_path(const char *path);
/* A pointer into path after its last separator, else after a leading drive, else path;
** null gives null. */
const char *gen_basename(const char *path);
/* 1 when path is not empty and has no directory part. */
int gen_is_bare_name(const char *path);
/* A new text up to the last separator or ":", which stays when it is the first character,
** is ":" or follows ":" ("/a" gives "/", "C:/a" "C:/"); null when there is none. */
char *gen_dirname(const char *path);
/* A new text: path without the extension of its last component, then "." and ext when ext
** is not null (a leading "." of ext is dropped); a null path gives a copy of ext. */
char *gen_replace_extension(const char *path, const char *ext);
/* A pointer after the last "." of the last component, or null; numbered shared-library names
** (libc.so.6, libx.sa.1.2) give the static text "so" or "sa". */
const char *gen_extension(const char *path);

/* A new text: name below dir, cleaned as a native path ("." when cleaning leaves nothing);
** an absolute name not starting with "~" is copied as it is; an empty dir gives a copy of
** name (null for null). */
char *gen_path_join(const char *dir, const char *name);
/* As gen_path_join, then releases dir (which must come from gen_calloc, or be null). */
char *gen_path_join_free(char *dir, const char *name);
/* A copy of a when b is empty, a copy of b when a is empty or b is absolute, else
** gen_path_join (a, b). */
char *gen_path_join2(const char *a, const char *b);
/* gen_path_join (gen_path_join2 (a, b), c). */
char *gen_path_join3(const char *a, const char *b, const char *c);
/* Cleans path in place; the result is never longer. Empty and "." components go, a
** component and a ".." after it go together (leading ".." of a relative path stay), "/.."
** is "/". With native set, "\\" reads as "/", a drive letter is upper-cased and the result is
** written with the native separator. A trailing separator stays only if it was there. */
void gen_clean_path(char *path, int native);
/* A new text: the full form of path through the system (plat_full_path), cleaned as a
** native path, so a drive letter is upper-cased; null when the system gives none. */
char *gen_full_path(const char *path);
/* A new text: target relative to the directory base, going up at most depth levels (depth
** 0 allows none); null when either is null or not absolute, when they share no leading
** component, or when more levels would be needed. With resolve set, a null answer is tried
** again over both paths made full by the system. */
char *gen_relative_path(const char *base, const char *target, int resolve, int depth);

#endif
