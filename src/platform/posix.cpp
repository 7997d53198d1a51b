/*
** The platform seam on POSIX systems: file attributes, opening regular files, positional
** reads, 64-bit seeks, descriptor reads and writes, directories, full paths and the
** environment.
*/
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

int plat_file_attributes(const char *path, uint32_t *attributes) {
  struct stat status;
  if (!path || stat(path, &status) != 0) return 0;
  *attributes = S_ISDIR(status.st_mode) ? PLAT_ATTR_DIRECTORY : PLAT_ATTR_ARCHIVE;
  return 1;
}

/* Opens path with the access flags and refuses whatever the open descriptor shows not to be a
** regular file; the descriptor, or -1 with errno set. A FIFO without a writer would hold a
** blocking open; a terminal must not become the process's controlling one. */
static int open_regular_descriptor(const char *path, int flags) {
  int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat status;
  int refused = 0;
  if (fstat(fd, &status) != 0)
    refused = errno;
  else if (S_ISDIR(status.st_mode))
    refused = EISDIR;
  else if (!S_ISREG(status.st_mode))
    refused = ENXIO;
  if (refused) {
    close(fd);
    errno = refused;
    return -1;
  }
  // O_NONBLOCK stays: reads and writes of a regular file on a disk file system do not heed
  // it, and a kernel pseudo-file that would hold a read (/proc/kmsg) fails it instead. So
  // the open costs no call to clear it.
  return fd;
}

FILE *plat_fopen_regular(const char *path, const char *mode) {
  int flags;
  switch (mode[0]) {
  case 'r':
    flags = O_RDONLY;
    break;
  case 'w':
    flags = O_WRONLY | O_CREAT | O_TRUNC;
    break;
  case 'a':
    flags = O_WRONLY | O_CREAT | O_APPEND;
    break;
  default:
    errno = EINVAL;
    return nullptr;
  }
  if (strchr(mode + 1, '+')) flags = (flags & ~O_ACCMODE) | O_RDWR;
  int fd = open_regular_descriptor(path, flags);
  if (fd < 0) return nullptr;
  // fdopen's own F_GETFL query cannot be left out.
  FILE *stream = fdopen(fd, mode);
  if (!stream) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

PlatFile plat_open_regular(const char *path) {
  int fd = open_regular_descriptor(path, O_RDONLY);
  return fd < 0 ? PLAT_NO_FILE : (PlatFile)fd;
}

int32_t plat_pread(PlatFile file, void *buffer, uint32_t count, int64_t offset) {
  size_t n = count > INT32_MAX ? (size_t)INT32_MAX : count;
  return (int32_t)pread((int)file, buffer, n, (off_t)offset);
}

int64_t plat_file_size(PlatFile file) {
  struct stat status;
  if (fstat((int)file, &status) != 0) return -1;
  return (int64_t)status.st_size;
}

int plat_close(PlatFile file) {
  return close((int)file);
}

int64_t plat_ftell64(FILE *stream) {
  return (int64_t)ftello(stream);
}

int plat_fseek64(FILE *stream, int64_t offset, int origin) {
  return fseeko(stream, (off_t)offset, origin);
}

/* Transfers stop at INT32_MAX bytes so that every count fits the signed 32-bit result. */
int32_t plat_read(int fd, void *buffer, uint32_t count) {
  size_t n = count > INT32_MAX ? (size_t)INT32_MAX : count;
  return (int32_t)read(fd, buffer, n);
}

int32_t plat_write(int fd, const void *buffer, uint32_t count) {
  size_t n = count > INT32_MAX ? (size_t)INT32_MAX : count;
  return (int32_t)write(fd, buffer, n);
}

int32_t plat_write_unsignalled(int fd, const void *buffer, uint32_t count) {
  // The kernel sends the SIGPIPE of a failed write to the thread that made it, so a mask on
  // this thread alone keeps it from the process; the host's disposition is left as it is.
  sigset_t pipe_signal, saved;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
  sigset_t pending;
  bool was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  int32_t written = plat_write(fd, buffer, count);
  if (written < 0 && errno == EPIPE && !was_pending) {
    // Signals of one kind do not queue: with none pending before, the one pending now is ours.
    int error = errno;
    const struct timespec no_wait = {0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
    errno = error;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return written;
}

int plat_mkdir(const char *path, int mode) {
  return mkdir(path, (mode_t)mode);
}

size_t plat_full_path(const char *path, char *buffer, size_t size) {
  if (!path || !*path) return 0;
  char cwd[PATH_MAX];
  bool relative = path[0] != '/';
  if (relative && !getcwd(cwd, sizeof cwd)) return 0;
  size_t lc = relative ? strlen(cwd) : 0, lp = strlen(path);
  bool slash = relative && lc > 0 && cwd[lc - 1] != '/';
  size_t length = lc + (slash ? 1 : 0) + lp;
  if (length >= size) return length + 1;
  if (relative) memcpy(buffer, cwd, lc);
  if (slash) buffer[lc] = '/';
  memcpy(buffer + length - lp, path, lp);
  buffer[length] = 0;
  return length;
}

int plat_getcwd(char *buffer, size_t size) {
  return getcwd(buffer, size) ? 1 : 0;
}

struct PlatDir {
  DIR *dir;
};

PlatDir *plat_dir_open(const char *directory) {
  DIR *dir = directory ? opendir(directory) : nullptr;
  if (!dir) return nullptr;
  PlatDir *listing = (PlatDir *)calloc(1, sizeof(PlatDir));
  if (!listing) {
    closedir(dir);
    errno = ENOMEM;
    return nullptr;
  }
  listing->dir = dir;
  return listing;
}

const char *plat_dir_next(PlatDir *dir) {
  if (!dir) return nullptr;
  struct dirent *entry = readdir(dir->dir);
  return entry ? entry->d_name : nullptr;
}

void plat_dir_close(PlatDir *dir) {
  if (!dir) return;
  closedir(dir->dir);
  free(dir);
}

int plat_is_xp_or_later(void) {
  return 1;
}

int plat_setenv(const char *name, const char *value) {
  return setenv(name, value, 1) == 0 ? 1 : 0;
}
