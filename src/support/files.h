/*
** The file layer: the one place the library touches files. Opens retry on EINTR and are
** never inherited by child processes; streams are not closed once exit has begun; the
** safe variants end the process on failure unless a seek status cell is installed.
*/
#ifndef CPUDETECT_SUPPORT_FILES_H
#define CPUDETECT_SUPPORT_FILES_H

#include <cstdint>
#include <cstdio>

/* The caller-owned buffer that gen_read_line grows and reuses for every line of a file. */
struct GenLineBuffer {
  char *text;       /* the block, or null before the first line */
  int32_t capacity; /* its size in bytes */
};

FILE *gen_fopen(const char *path, const char *mode);
int gen_fclose(FILE *stream);
int64_t gen_ftell(FILE *stream);
int gen_fseek(FILE *stream, int64_t offset, int origin);
int gen_safe_fseek(const char *name, FILE *stream, int32_t offset, int origin);
int gen_safe_fseek64(const char *name, FILE *stream, int64_t offset, int origin);
FILE *gen_safe_fopen(const char *path, const char *label, const char *mode);
int32_t gen_read(int fd, void *buffer, uint64_t count);
int32_t gen_write(int fd, const void *buffer, uint64_t count);
char *gen_read_line(FILE *stream, GenLineBuffer *line);
int gen_is_directory(const char *path);
int gen_is_directory_in(const char *directory, const char *name);
int gen_executable_exists(const char *path);
void gen_viewpathing(int mode);

/* While a cell is installed, a failed safe seek stores a non-zero value in it and gives -1
** instead of ending the process: reading a malformed file must never end the host. Gives
** the cell installed before; pass null to remove it. */
int *gen_set_seek_status_cell(int *cell);

#endif
