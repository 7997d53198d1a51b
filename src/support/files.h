/*
** The file layer: the one place the library touches files. Opens retry on EINTR and are
** never inherited by child processes; streams are not closed once exit has begun; the
** safe variants end the process on failure.
*/
#ifndef CPUDETECT_SUPPORT_FILES_H
#define CPUDETECT_SUPPORT_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

/* The caller-owned buffer that gen_read_line grows and reuses for every line of a file. */
struct GenLineBuffer {
  char *text;       /* the block, or null before the first line */
  int32_t capacity; /* its size in bytes */
};

/* Opens the regular file at path with a fopen mode; gives the stream, which the caller closes
** with gen_fclose, or null when an argument is null or the file cannot be opened (errno says
** why, 0 for a null argument). Whatever is no regular file (a directory, a FIFO, a pipe, a
** socket, a device) is refused without blocking, on every platform. */
FILE *gen_fopen(const char *path, const char *mode);
/* fclose's result; 0 without closing for a null stream or once exit has begun. */
int gen_fclose(FILE *stream);
/* The 64-bit position, or -1 for a null stream or a failed query. */
int64_t gen_ftell(FILE *stream);
/* 0 when the 64-bit seek is done, -1 for a null stream or a refused seek. */
int gen_fseek(FILE *stream, int64_t offset, int origin);
/* Seeks as gen_fseek and gives 0; a refused seek ends the process naming name (which may be
** null). */
int gen_safe_fseek(const char *name, FILE *stream, int32_t offset, int origin);
int gen_safe_fseek64(const char *name, FILE *stream, int64_t offset, int origin);
/* gen_fopen, positioned at the end for an "a" mode; a directory or a failed open ends the
** process with a message naming label (or path alone when label is null). */
FILE *gen_safe_fopen(const char *path, const char *label, const char *mode);
/* Opens the regular file at path for positional reads, under gen_fopen's rules (EINTR
** retried, not inherited, whatever is no regular file refused without blocking): a reader
** that knows where its bytes lie needs no stream. Gives the file, which the caller closes
** with gen_close_file, or PLAT_NO_FILE for a null path or when it cannot be opened (errno
** says why, 0 for a null path). */
PlatFile gen_open_regular(const char *path);
/* Closes a file of gen_open_regular; nothing for PLAT_NO_FILE. */
void gen_close_file(PlatFile file);
/* Reads up to count bytes at offset into buffer, in as many reads as it takes: fewer arrive
** only at the end of the file, or when a read fails (then *failed is set, when given). A
** negative offset, which no seek reaches, reads nothing and is no failure. Gives the bytes
** read. */
size_t gen_pread(PlatFile file, void *buffer, size_t count, int64_t offset, bool *failed);
/* The size of the file, or -1 when it cannot be queried. */
int64_t gen_file_size(PlatFile file);
/* The position check of a safe seek for a reader that keeps its own position: 0 when the
** offset is one a seek reaches (not negative); otherwise, with errno EINVAL, the end of the
** process exactly as a refused gen_safe_fseek64 gives it. */
int gen_safe_position(const char *name, int64_t offset);
/* Descriptor read and write; the runtime's result (-1 on failure). A count beyond 32 bits
** is reported as an error and cut to its low 32 bits. */
int32_t gen_read(int fd, void *buffer, uint64_t count);
int32_t gen_write(int fd, const void *buffer, uint64_t count);
/* The next line without its line end ("\n", "\r" or "\r\n"), held in line's block, which
** stays the caller's: it is valid until the next call and freed with gen_free(line->text).
** Null at the end of the file, for a null argument or when a read-back fails. */
char *gen_read_line(FILE *stream, GenLineBuffer *line);
/* The first line of the file at path, opened in text mode, as a new text (gen_free); an
** empty first line gives an empty text. Null when it cannot be opened (errno says why) or is
** empty (errno 0). */
char *gen_read_first_line(const char *path);
/* The first line of gen_path_join3 (a, b, c) (a alone when b and c are null), else a new
** copy of default_text (null for null). */
char *gen_read_first_line_in(const char *a, const char *b, const char *c, const char *default_text);
/* The entry names of one directory ("." and ".." left out), in the order Windows lists an
** NTFS directory, on every platform: compared with ASCII letters in upper case, and names
** equal but for case in byte order ("B" before "b"). Every text and the array are new
** blocks; gen_free_name_list frees them all. */
struct GenNameList {
  char **names;  /* count names, or null when count is 0 */
  int32_t count; /* number of names */
};
/* Gives 1 with the names in list, or 0 with list empty when the directory cannot be listed
** (errno says why). */
int gen_list_directory(const char *directory, GenNameList *list);
void gen_free_name_list(GenNameList *list);
/* 1 for a directory, 0 for anything else or nothing there, -1 for a null or empty path. A
** drive or network root is a directory with or without its final separator. */
int gen_is_directory(const char *path);
/* gen_is_directory of gen_path_join2 (directory, name). */
int gen_is_directory_in(const char *directory, const char *name);
/* 1 when a file is there (on Windows a name without extension is tried with ".exe"), 0
** when it is a directory, -1 when nothing is there or the path is null or empty. */
int gen_executable_exists(const char *path);
/* Makes a directory; 0 when made or already a directory, -1 when the name is something
** else or the path is null or empty, otherwise the system's result. */
int gen_mkdir(const char *path, int mode);
/* Notes TVK_VP_DEBUG from the environment; with it set, mode 0 reports that view-pathing is
** off. */
void gen_viewpathing(int mode);

/* True for an errno value that says the system lacked a resource for an open or a listing:
** no descriptor left in the process or the system (EMFILE, ENFILE), or no memory (ENOMEM).
** Such a failure passes; a file it kept from being read is not to be taken for a missing one. */
bool gen_is_resource_shortage(int error);
/* Gives gen_is_resource_shortage (error). When true, warns that path could not be read and
** why, the first time in the process only: under a shortage every lookup meets it again. */
bool gen_note_resource_shortage(const char *path, int error);

#endif
