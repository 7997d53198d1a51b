/*
** The platform seam: every operating-system call the library makes goes through these
** small functions. win32.cpp implements them with the Win32 API, posix.cpp with POSIX.
** Nothing above this layer includes windows.h or unistd.h.
*/
#ifndef CPUDETECT_PLATFORM_H
#define CPUDETECT_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/* The separator the path functions write. Windows paths use "\\"; a Linux host hands over
** and expects "/" paths, where a backslash is an ordinary file-name character. */
#if defined(_WIN32)
constexpr char PLAT_NATIVE_SEPARATOR = '\\';
constexpr bool PLAT_WINDOWS = true;
#else
constexpr char PLAT_NATIVE_SEPARATOR = '/';
constexpr bool PLAT_WINDOWS = false;
#endif

constexpr uint32_t PLAT_ATTR_DIRECTORY = 0x10; /* FILE_ATTRIBUTE_DIRECTORY */
constexpr uint32_t PLAT_ATTR_ARCHIVE = 0x20;   /* a plain file, as Windows reports most */

/* --- files ------------------------------------------------------------------------- */

/* GetFileAttributesA, or stat mapped to the same bits (directory 0x10, otherwise 0x20).
** Gives 1 and stores the attributes on success, 0 when the name cannot be queried. */
int plat_file_attributes(const char *path, uint32_t *attributes);

/* Opens a regular file as a stream, in a runtime mode ("r", "w" or "a", then "+", "b" or
** "t"). The open neither blocks (on POSIX O_NONBLOCK, which the stream keeps) nor gives
** child processes the file (O_CLOEXEC; on Windows a handle that is not inheritable).
** Whatever the open handle shows not to be a regular file (POSIX) or a disk file (Windows)
** is closed and refused: a directory (errno EISDIR on POSIX), a FIFO, a pipe, a socket or
** a device (errno ENXIO). Gives null with errno set on failure; EINTR is for the caller to
** retry. */
FILE *plat_fopen_regular(const char *path, const char *mode);

/* A file opened for positional reads, without a stream: a POSIX descriptor or a Windows
** handle, as a number; PLAT_NO_FILE (-1, also INVALID_HANDLE_VALUE) for none. */
typedef intptr_t PlatFile;
constexpr PlatFile PLAT_NO_FILE = -1;

/* Opens a regular file for reading, under the rules of plat_fopen_regular: no blocking, not
** inherited, anything else closed and refused (EISDIR for a directory on POSIX, ENXIO for a
** FIFO, pipe, socket or device). Gives PLAT_NO_FILE with errno set on failure; EINTR is for
** the caller to retry. */
PlatFile plat_open_regular(const char *path);

/* Reads at most count bytes at offset (not negative), using and moving no file position
** that another read relies on (pread, or ReadFile with the offset in an OVERLAPPED record).
** Gives the bytes read, 0 at or past the end of the file, -1 on failure (errno set). */
int32_t plat_pread(PlatFile file, void *buffer, uint32_t count, int64_t offset);

/* The file's size in bytes, or -1 on failure. */
int64_t plat_file_size(PlatFile file);

/* Closes the file; 0 on success, -1 on failure. */
int plat_close(PlatFile file);

/* 64-bit position query and seek of a stream; -1 on failure. */
int64_t plat_ftell64(FILE *stream);
int plat_fseek64(FILE *stream, int64_t offset, int origin);

/* Descriptor read and write of at most count bytes; the result as the runtime gives it. */
int32_t plat_read(int fd, void *buffer, uint32_t count);
int32_t plat_write(int fd, const void *buffer, uint32_t count);
/* plat_write that no signal can turn into the end of the process. On POSIX SIGPIPE is
** blocked on the calling thread for the write, one that the write raised (a pipe or socket
** without a reader) is taken away before the mask is restored, and the write fails with EPIPE
** instead; a SIGPIPE already pending before the call stays pending. A full pipe still holds
** the write until it drains. On Windows, where such a write raises nothing, plat_write. */
int32_t plat_write_unsignalled(int fd, const void *buffer, uint32_t count);

/* Makes one directory; 0 on success, else -1 with errno set. */
int plat_mkdir(const char *path, int mode);

/* The absolute form of path (GetFullPathNameA; on POSIX joined to the working directory,
** without resolving links), written into buffer. Gives the length the full path has,
** 0 on failure; a result >= size means the buffer was too small and holds nothing useful. */
size_t plat_full_path(const char *path, char *buffer, size_t size);

/* The current working directory into buffer; 1 on success, 0 on failure. */
int plat_getcwd(char *buffer, size_t size);

/* Directory listing (FindFirstFileA/FindNextFileA/FindClose, or opendir/readdir/closedir).
** plat_dir_open gives null, with errno set, when the directory cannot be listed or the C
** runtime has no memory for the listing (a Windows error as the runtime's errno value: ENOENT
** for a missing directory, EMFILE and ENOMEM for the resource errors); the listing comes from
** the C runtime's heap and plat_dir_close frees it there. plat_dir_next gives the next
** entry's name, borrowed until the next call, or null at the end; "." and ".." are given
** like any other entry. */
struct PlatDir;
PlatDir *plat_dir_open(const char *directory);
const char *plat_dir_next(PlatDir *dir);
void plat_dir_close(PlatDir *dir);

/* --- process ----------------------------------------------------------------------- */

/* The full path of the running program file into buffer (GetModuleFileNameA of the
** process, /proc/self/exe on Linux), cut to size - 1 characters; 1 on success. */
int plat_executable_path(char *buffer, size_t size);

/* The full path of the module file that holds this library's code (the DLL found among
** the process's modules, or dladdr on POSIX) into buffer; 1 on success, otherwise one of
** the PLAT_MODULE_ results below, with buffer empty. */
int plat_library_path(char *buffer, size_t size);
constexpr int PLAT_MODULE_NOT_FOUND = 0;    /* no listed module holds the code */
constexpr int PLAT_MODULES_UNLISTED = -1;   /* the process's modules could not be listed */
constexpr int PLAT_MODULE_NAME_UNREAD = -2; /* the module was found, its file name not read */
constexpr int PLAT_MODULES_TOO_MANY = -3;   /* the listing was full and no module held the code */
constexpr int PLAT_MODULES_MAX = 512;       /* modules examined at most */

/* Sets the normal memory priority when the process runs at the normal priority class
** (looked up at run time on Windows); nothing on POSIX. */
void plat_set_memory_priority(void);

/* Starts the Windows sockets layer at version 1.1 and gives its result; 0 on POSIX. */
int plat_sockets_startup(void);

/* Makes binary the runtime's default file translation mode (a no-op on POSIX). */
void plat_set_binary_default_mode(void);

/* 1 when the system is Windows XP or later (always 1 on POSIX). */
int plat_is_xp_or_later(void);

/* Sets an environment variable for the process; 1 on success. */
int plat_setenv(const char *name, const char *value);

/* Ends the process at once, running no exit handlers. */
[[noreturn]] void plat_exit_immediately(int status);

/* --- user directories ---------------------------------------------------------------- */

/* The roaming application-data folder through the shell folder functions of SHELL32,
** loaded at run time (Windows only; 0 on POSIX). 1 and the path in buffer on success. */
int plat_shell_appdata(char *buffer, size_t size);

/* The user's login name into buffer (GetUserNameA, or getpwuid/LOGNAME); 1 on success. */
int plat_user_name(char *buffer, size_t size);

/* --- threads, errors, time ------------------------------------------------------------- */

/* The thread's last system error code (GetLastError, errno on POSIX), and its restore. */
uint32_t plat_get_last_error(void);
void plat_set_last_error(uint32_t code);

/* The calling thread's value of a thread-local slot (TlsGetValue, pthread_getspecific). */
void *plat_tls_get(uint32_t index);

/* A thread-local slot of the library's own whose value, when not null as a thread ends, is
** handed to on_exit on that thread (a POSIX key's destructor; on Windows a fiber-local
** slot's callback, which the system calls at thread exit in a DLL as in a program). Gives 1
** and the slot's index, 0 when the system has no slot left (or, on Windows, the module cannot
** be pinned). The module that holds the
** library is pinned first (never unloaded before the process ends), so no exit hook can
** point into an unloaded module. */
int plat_thread_slot_create(uint32_t *slot, void (*on_exit)(void *value));
void *plat_thread_slot_get(uint32_t slot);
/* Sets the calling thread's value; 1 on success. */
int plat_thread_slot_set(uint32_t slot, void *value);

/* The library's locks, one per kind of state filled on first need. Each is taken only while
** such state is filled (never on a warm path), is recursive (a fill may call a getter that
** takes the same lock), and needs no setting up: it works from the first call, before and
** during start-up, and is never destroyed. */
enum PlatLock {
  PLAT_LOCK_PROCESSOR_TABLES, /* the architectures' tables, built and published */
  PLAT_LOCK_NAME_LISTS,       /* the replaceable name lists, loaded */
  PLAT_LOCK_DIRECTORIES,      /* the installation and user directories, derived */
  PLAT_LOCK_THREAD_SLOT,      /* the slot of the per-thread request state, made */
  PLAT_LOCK_EVENT_LOG_SLOT,   /* the host's event-log thread slot, learned */
  PLAT_LOCK_COUNT
};
void plat_lock(PlatLock lock);
void plat_unlock(PlatLock lock);

/* Holds a lock for a scope. */
struct PlatLockHold {
  PlatLock lock;
  explicit PlatLockHold(PlatLock held) : lock(held) { plat_lock(held); }
  ~PlatLockHold() { plat_unlock(lock); }
  PlatLockHold(const PlatLockHold &) = delete;
  PlatLockHold &operator=(const PlatLockHold &) = delete;
};

/* How a variable of the library is declared thread-local: on ELF systems in the initial-exec
** model, a single load from the thread pointer instead of a call on every access (the
** library's few such variables fit the space the loader keeps for libraries opened later). */
#if defined(__ELF__)
#define PLAT_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
#else
#define PLAT_THREAD_LOCAL thread_local
#endif

/* The processor's time-stamp counter (or a monotonic nanosecond clock where there is none). */
uint64_t plat_timestamp_counter(void);

#endif
