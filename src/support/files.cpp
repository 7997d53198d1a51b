/*
** The file layer: opening regular files (EINTR retries, no inheritance, nothing else let
** through) as streams or for positional reads, closing, seeking, descriptor reads and
** writes, text lines of any length, directory listings, and the directory and executable
** questions. The safe variants end the process on failure.
*/
#include "support/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "support/env.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/text.h"

/* The extension a program file's name gets when it is named without one. A Linux program
** file carries no extension, so there the name is tested as given. */
static const char *const EXECUTABLE_EXTENSION = PLAT_WINDOWS ? ".exe" : nullptr;

constexpr int FOPEN_RETRIES = 10;        /* EINTR retries after the first attempt */
constexpr int LINE_FIRST_CAPACITY = 248; /* a line block's first size */

static bool viewpath_debug = false;     /* TVK_VP_DEBUG was set at a start-up */
static std::atomic<bool> shortage_warned{false}; /* a resource shortage has been reported */

FILE *gen_fopen(const char *path, const char *mode) {
  errno = 0;
  if (!path || !mode) return nullptr;
  FILE *stream = nullptr;
  for (int attempt = 0; attempt <= FOPEN_RETRIES; attempt++) {
    errno = 0;
    stream = plat_fopen_regular(path, mode);
    if (stream || errno != EINTR) break;
  }
  return stream;
}

PlatFile gen_open_regular(const char *path) {
  errno = 0;
  if (!path) return PLAT_NO_FILE;
  PlatFile file = PLAT_NO_FILE;
  for (int attempt = 0; attempt <= FOPEN_RETRIES; attempt++) {
    errno = 0;
    file = plat_open_regular(path);
    if (file != PLAT_NO_FILE || errno != EINTR) break;
  }
  return file;
}

void gen_close_file(PlatFile file) {
  if (file != PLAT_NO_FILE) plat_close(file);
}

size_t gen_pread(PlatFile file, void *buffer, size_t count, int64_t offset, bool *failed) {
  size_t got = 0;
  while (got < count && offset >= 0 && (uint64_t)offset + got <= (uint64_t)INT64_MAX) {
    size_t left = count - got;
    uint32_t piece = left > INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)left;
    int32_t n = plat_pread(file, (char *)buffer + got, piece, offset + (int64_t)got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && failed) *failed = true;
    if (n <= 0) break;
    got += (size_t)n;
  }
  return got;
}

int64_t gen_file_size(PlatFile file) {
  return file == PLAT_NO_FILE ? -1 : plat_file_size(file);
}

int gen_fclose(FILE *stream) {
  if (!stream || gen_exit_under_way()) return 0;
  return fclose(stream);
}

int64_t gen_ftell(FILE *stream) {
  return stream ? plat_ftell64(stream) : -1;
}

int gen_fseek(FILE *stream, int64_t offset, int origin) {
  if (!stream) return -1;
  return plat_fseek64(stream, offset, origin) == 0 ? 0 : -1;
}

/* The end of a refused 64-bit safe seek: the process ends with the offset in the message. */
[[noreturn]] static void safe_seek64_refused(const char *name, int64_t offset) {
  if (name) gen_perror_exit(1, "seek failed to 0x%llx in '%s'", (unsigned long long)offset, name);
  gen_perror_exit(1, "seek failed to 0x%llx in file", (unsigned long long)offset);
}

int gen_safe_fseek64(const char *name, FILE *stream, int64_t offset, int origin) {
  if (gen_fseek(stream, offset, origin) == 0) return 0;
  safe_seek64_refused(name, offset);
}

int gen_safe_position(const char *name, int64_t offset) {
  if (offset >= 0) return 0;
  errno = EINVAL; /* what the runtime's seek to a negative position sets */
  safe_seek64_refused(name, offset);
}

int gen_safe_fseek(const char *name, FILE *stream, int32_t offset, int origin) {
  if (stream && fseek(stream, (long)offset, origin) == 0) return 0;
  if (name) gen_perror_exit(1, "seek failed to %d in '%s'", offset, name);
  gen_perror_exit(1, "seek failed to %d in file", offset);
}

FILE *gen_safe_fopen(const char *path, const char *label, const char *mode) {
  const char *direction = "input";
  bool append = false;
  for (const char *m = mode ? mode : ""; *m; m++) {
    if (*m == 'r') break;
    if (*m == 'w' || *m == 'a') {
      direction = "output";
      append = *m == 'a';
      break;
    }
  }
  if (gen_is_directory(path) == 1) {
    errno = EISDIR;
  } else {
    FILE *stream = gen_fopen(path, mode);
    if (stream) {
      if (append) gen_fseek(stream, 0, SEEK_END);
      return stream;
    }
  }
  if (label) gen_perror_exit(1, "Unable to open %s '%s' for %s", label, path, direction);
  gen_perror_exit(1, "Unable to open %s for %s", path, direction);
}

int32_t gen_read(int fd, void *buffer, uint64_t count) {
  if (count > UINT32_MAX) gen_error("gen_read(): count exceeds unsigned 32-bit range");
  return plat_read(fd, buffer, (uint32_t)count);
}

int32_t gen_write(int fd, const void *buffer, uint64_t count) {
  if (count > UINT32_MAX) gen_error("gen_write(): count exceeds unsigned 32-bit range");
  return plat_write(fd, buffer, (uint32_t)count);
}

/* Grows the pair's block so that one more byte and the terminator fit after used bytes. */
static void grow_line(GenLineBuffer *line) {
  int64_t capacity = line->capacity == 0 ? LINE_FIRST_CAPACITY : (int64_t)line->capacity * 2 + 8;
  if (capacity > INT32_MAX) gen_out_of_memory((uint64_t)capacity);
  line->text = (char *)gen_realloc(line->text, capacity);
  line->capacity = (int32_t)capacity;
}

char *gen_read_line(FILE *stream, GenLineBuffer *line) {
  if (!stream || !line) return nullptr;
  if (!line->text) line->capacity = 0; /* a block-less pair has no room, whatever it says */
  int32_t used = 0;
  int ch;
  while ((ch = getc(stream)) != EOF && ch != '\n' && ch != '\r') {
    if (line->capacity - used < 2) grow_line(line);
    line->text[used++] = (char)ch;
  }
  bool at_end = ch == EOF;
  if (ch == '\r') {
    int next = getc(stream);
    if (next == EOF) {
      at_end = true;
    } else if (next != '\n' && ungetc(next, stream) == EOF) {
      return nullptr;
    }
  }
  if (used == 0 && at_end) return nullptr;
  if (!line->text) {
    line->capacity += LINE_FIRST_CAPACITY;
    line->text = (char *)gen_calloc(1, (uint64_t)line->capacity);
  }
  line->text[used] = 0;
  return line->text;
}

static unsigned char upper_ascii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c;
}

/* Windows lists an NTFS directory in the order of its names compared in upper case (through
** the volume's case table; here its ASCII letters). Names that differ only in case, which
** only a case-sensitive file system holds side by side, follow in byte order. */
static bool listed_before(const char *a, const char *b) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  for (; *x && upper_ascii(*x) == upper_ascii(*y); x++, y++) {
  }
  if (upper_ascii(*x) != upper_ascii(*y)) return upper_ascii(*x) < upper_ascii(*y);
  return strcmp(a, b) < 0;
}

int gen_list_directory(const char *directory, GenNameList *list) {
  list->names = nullptr;
  list->count = 0;
  errno = 0;
  PlatDir *dir = plat_dir_open(directory);
  if (!dir) return 0;
  int32_t capacity = 0;
  for (const char *name; (name = plat_dir_next(dir)) != nullptr;) {
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (list->count == capacity) {
      capacity = capacity ? capacity * 2 : 16;
      list->names = (char **)gen_realloc_array(list->names, (uint64_t)capacity, sizeof(char *));
    }
    list->names[list->count++] = gen_strdup(name);
  }
  plat_dir_close(dir);
  /* The system's own order differs between file systems; this one is the same everywhere. */
  std::sort(list->names, list->names + list->count, listed_before);
  return 1;
}

void gen_free_name_list(GenNameList *list) {
  for (int32_t i = 0; i < list->count; i++)
    gen_free(list->names[i]);
  gen_free(list->names);
  list->names = nullptr;
  list->count = 0;
}

static bool is_drive_root(const char *path, size_t n) {
  if (n != 2 && n != 3) return false;
  unsigned char c = (unsigned char)path[0];
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

/* Two separators, a server name, a separator and a share name, optionally one final separator. */
static bool is_network_root(const char *path) {
  if (!gen_is_separator(path[0]) || !gen_is_separator(path[1])) return false;
  const char *p = path + 2;
  size_t server = 0, share = 0;
  while (*p && !gen_is_separator(*p))
    p++, server++;
  if (server == 0 || !*p) return false;
  p++;
  while (*p && !gen_is_separator(*p))
    p++, share++;
  if (share == 0) return false;
  if (*p) p++;
  return *p == 0;
}

int gen_is_directory(const char *path) {
  if (!path || !*path) return -1;
  size_t n = strlen(path);
  char *tested = nullptr;
  if (n > 1) {
    bool ends_in_separator = gen_is_separator(path[n - 1]);
    if ((is_drive_root(path, n) || is_network_root(path)) && !ends_in_separator) {
      /* A root names its directory only with the separator after it ("C:" alone is the
      ** drive's current directory). */
      tested = gen_strjoin_char(path, PLAT_NATIVE_SEPARATOR, "");
    } else if (ends_in_separator) {
      tested = gen_strndup(path, (int64_t)n - 1);
    }
  }
  uint32_t attributes = 0;
  int found = plat_file_attributes(tested ? tested : path, &attributes);
  gen_free(tested);
  if (!found) return 0;
  return (attributes & PLAT_ATTR_DIRECTORY) ? 1 : 0;
}

int gen_is_directory_in(const char *directory, const char *name) {
  char *joined = gen_path_join2(directory, name);
  int answer = gen_is_directory(joined);
  gen_free(joined);
  return answer;
}

int gen_executable_exists(const char *path) {
  if (!path || !*path) return -1;
  char *tested = nullptr;
  if (!gen_extension(path) && EXECUTABLE_EXTENSION)
    tested = gen_replace_extension(path, EXECUTABLE_EXTENSION);
  uint32_t attributes = 0;
  int found = plat_file_attributes(tested ? tested : path, &attributes);
  gen_free(tested);
  if (!found) return -1;
  return attributes == PLAT_ATTR_DIRECTORY ? 0 : 1;
}

void gen_viewpathing(int mode) {
  if (gen_getenv("TVK_VP_DEBUG", nullptr)) viewpath_debug = true;
  if (mode == 0 && viewpath_debug) gen_info("Viewpathing support is OFF.");
}

char *gen_read_first_line(const char *path) {
  FILE *stream = gen_fopen(path, "rt");
  if (!stream) return nullptr;
  GenLineBuffer line = {nullptr, 0};
  char *text = gen_read_line(stream, &line);
  gen_fclose(stream);
  if (!text) gen_free(line.text);
  errno = 0;
  return text;
}

char *gen_read_first_line_in(const char *a, const char *b, const char *c, const char *default_text) {
  char *path = (!b && !c) ? gen_strdup(a) : gen_path_join3(a, b, c);
  char *line = path ? gen_read_first_line(path) : nullptr;
  gen_free(path);
  return line ? line : gen_strdup(default_text);
}

bool gen_is_resource_shortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

bool gen_note_resource_shortage(const char *path, int error) {
  if (!gen_is_resource_shortage(error)) return false;
  if (!shortage_warned.exchange(true))
    gen_warning("Unable to read '%s': %s; until it can be read, lookups answer as if it were missing",
                path ? path : "(null)", strerror(error));
  return true;
}

int gen_mkdir(const char *path, int mode) {
  if (!path || !*path) return -1;
  int kind = gen_is_directory(path);
  if (kind == 1) return 0;
  uint32_t attributes = 0;
  if (kind == 0 && plat_file_attributes(path, &attributes)) return -1;
  return plat_mkdir(path, mode);
}
