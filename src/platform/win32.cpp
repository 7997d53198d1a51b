/*
** The platform seam on Windows: file attributes, opening regular files, positional reads,
** 64-bit seeks, descriptor reads and writes, directories, full paths, the environment and
** the system version.
*/
#include "platform/platform.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

int plat_file_attributes(const char *path, uint32_t *attributes) {
  if (!path) return 0;
  DWORD found = GetFileAttributesA(path);
  if (found != INVALID_FILE_ATTRIBUTES) {
    *attributes = (uint32_t)found;
    return 1;
  }
  /* The runtime's status query answers for a few names the attribute query refuses. */
  struct _stat64 status;
  if (_stat64(path, &status) != 0) return 0;
  *attributes = (status.st_mode & _S_IFMT) == _S_IFDIR ? PLAT_ATTR_DIRECTORY : PLAT_ATTR_ARCHIVE;
  return 1;
}

/* The errno of a failed CreateFileA or FindFirstFileA. */
static int errno_of_open_error(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_INVALID_DRIVE:
    return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return EACCES;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_TOO_MANY_OPEN_FILES:
    return EMFILE;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
  case ERROR_NO_SYSTEM_RESOURCES:
    return ENOMEM;
  default:
    return EINVAL;
  }
}

/* Opens path with CreateFileA and refuses whatever is no disk file; the handle, or
** INVALID_HANDLE_VALUE with errno set. Not inheritable from the start: a host that starts a
** process meanwhile cannot pass the file on. The sharing is that of the runtime's own open. */
static HANDLE create_disk_file(const char *path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
  HANDLE handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_of_open_error(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  // A named pipe, a console or a device would hold the reader; only disk files are read.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    errno = ENXIO;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

FILE *plat_fopen_regular(const char *path, const char *mode) {
  DWORD access, disposition;
  int flags;
  switch (mode[0]) {
  case 'r':
    access = GENERIC_READ, disposition = OPEN_EXISTING, flags = _O_RDONLY;
    break;
  case 'w':
    access = GENERIC_WRITE, disposition = CREATE_ALWAYS, flags = _O_WRONLY;
    break;
  case 'a':
    access = GENERIC_WRITE, disposition = OPEN_ALWAYS, flags = _O_WRONLY | _O_APPEND;
    break;
  default:
    errno = EINVAL;
    return nullptr;
  }
  if (strchr(mode + 1, '+')) {
    access = GENERIC_READ | GENERIC_WRITE;
    flags = (flags & ~(_O_RDONLY | _O_WRONLY)) | _O_RDWR;
  }
  /* The descriptor keeps the translation mode: the stream takes it from there. */
  if (strchr(mode + 1, 't'))
    flags |= _O_TEXT;
  else if (!strchr(mode + 1, 'b'))
    flags |= _fmode & _O_TEXT;
  HANDLE handle = create_disk_file(path, access, disposition);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle((intptr_t)handle, flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE *stream = _fdopen(fd, mode);
  if (!stream) {
    int error = errno;
    _close(fd); /* closes the handle too */
    errno = error;
  }
  return stream;
}

PlatFile plat_open_regular(const char *path) {
  return (PlatFile)create_disk_file(path, GENERIC_READ, OPEN_EXISTING);
}

/* On a handle opened for synchronous reads the offset in the OVERLAPPED record says where
** the read starts, and a read at or past the end fails with ERROR_HANDLE_EOF. */
int32_t plat_pread(PlatFile file, void *buffer, uint32_t count, int64_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  OVERLAPPED at;
  memset(&at, 0, sizeof at);
  at.Offset = (DWORD)((uint64_t)offset & 0xFFFFFFFFu);
  at.OffsetHigh = (DWORD)((uint64_t)offset >> 32);
  DWORD got = 0;
  if (ReadFile((HANDLE)file, buffer, count > INT32_MAX ? (DWORD)INT32_MAX : count, &got, &at))
    return (int32_t)got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

int64_t plat_file_size(PlatFile file) {
  LARGE_INTEGER size;
  return GetFileSizeEx((HANDLE)file, &size) ? (int64_t)size.QuadPart : -1;
}

int plat_close(PlatFile file) {
  return CloseHandle((HANDLE)file) ? 0 : -1;
}

int64_t plat_ftell64(FILE *stream) {
  return _ftelli64(stream);
}

int plat_fseek64(FILE *stream, int64_t offset, int origin) {
  return _fseeki64(stream, offset, origin);
}

/* Transfers stop at INT32_MAX bytes so that every count fits the signed 32-bit result. */
int32_t plat_read(int fd, void *buffer, uint32_t count) {
  return _read(fd, buffer, count > INT32_MAX ? (unsigned)INT32_MAX : count);
}

int32_t plat_write(int fd, const void *buffer, uint32_t count) {
  return _write(fd, buffer, count > INT32_MAX ? (unsigned)INT32_MAX : count);
}

/* A pipe without a reader fails the write (EPIPE or EINVAL) and raises nothing. */
int32_t plat_write_unsignalled(int fd, const void *buffer, uint32_t count) {
  return plat_write(fd, buffer, count);
}

int plat_mkdir(const char *path, int /*mode*/) {  // Windows directories take no mode
  return _mkdir(path);
}

size_t plat_full_path(const char *path, char *buffer, size_t size) {
  if (!path || !*path) return 0;
  DWORD room = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (DWORD)size;
  return GetFullPathNameA(path, room, buffer, nullptr);
}

int plat_getcwd(char *buffer, size_t size) {
  if (size > 0xFFFFFFFFu) size = 0xFFFFFFFFu;
  DWORD n = GetCurrentDirectoryA((DWORD)size, buffer);
  return n > 0 && n < size ? 1 : 0;
}

struct PlatDir {
  HANDLE find;
  WIN32_FIND_DATAA entry;
  bool pending; /* entry holds a name not yet given out */
};

PlatDir *plat_dir_open(const char *directory) {
  if (!directory) return nullptr;
  size_t n = strlen(directory);
  char *pattern = (char *)calloc(1, n + 3);
  PlatDir *dir = (PlatDir *)calloc(1, sizeof(PlatDir));
  if (!pattern || !dir) {
    free(pattern);
    free(dir);
    errno = ENOMEM;
    return nullptr;
  }
  memcpy(pattern, directory, n);
  bool slash = n > 0 && (directory[n - 1] == '\\' || directory[n - 1] == '/');
  strcpy(pattern + n, slash ? "*" : "\\*");
  dir->find = FindFirstFileA(pattern, &dir->entry);
  DWORD error = GetLastError();
  free(pattern);
  if (dir->find == INVALID_HANDLE_VALUE) {
    free(dir);
    errno = errno_of_open_error(error);
    return nullptr;
  }
  dir->pending = true;
  return dir;
}

const char *plat_dir_next(PlatDir *dir) {
  if (!dir) return nullptr;
  if (!dir->pending && !FindNextFileA(dir->find, &dir->entry)) return nullptr;
  dir->pending = false;
  return dir->entry.cFileName;
}

void plat_dir_close(PlatDir *dir) {
  if (!dir) return;
  FindClose(dir->find);
  free(dir);
}

int plat_is_xp_or_later(void) {
  OSVERSIONINFOA version;
  memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&version)) return 0;
#pragma GCC diagnostic pop
  if (version.dwPlatformId > VER_PLATFORM_WIN32_NT) return 1;
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
}

/* Both the process environment and the runtime's copy, so that getenv sees the value. */
int plat_setenv(const char *name, const char *value) {
  if (!SetEnvironmentVariableA(name, value)) return 0;
  return _putenv_s(name, value) == 0 ? 1 : 0;
}
