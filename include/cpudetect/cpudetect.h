/*
** cpudetect: the exported entry points of the processor-detection service library.
** A host loads the library, optionally registers its event log and switch arguments,
** calls InitCpuDetect once, then sends JSON-RPC 2.0 request texts to CpuDetectDispatch.
**
** Threads. LUMEN_SharedLibraryRegistrationCallbackV2, GSwitch_SORegistrationCallback and
** InitCpuDetect are start-up calls: make them from one thread, before any request (and never
** while a request runs). Once InitCpuDetect has returned, CpuDetectDispatch may be called
** from any number of threads at once, and each call answers as the same request would alone
** at that point of the process's life (see the README's "Threads" on the one way lookups
** made earlier can matter). A response text belongs to
** the thread that asked: it stays valid until that thread's next CpuDetectDispatch call, and
** is freed when the thread ends. LUMEN_GetSharedLibraryLoggingVersion may be called at any
** time from any thread. The library starts no thread of its own; once InitCpuDetect has run it
** stays loaded until the process ends (unloading it does not unmap it), so a thread's exit
** never runs code of an unmapped module.
**
** The requests and answers of the six methods: doc/methods.md (installed beside the README).
*/
#ifndef CPUDETECT_CPUDETECT_H
#define CPUDETECT_CPUDETECT_H

#include <stdint.h>

/* The library's version, the project's only statement of it: the build reads it from here. */
#define CPUDETECT_VERSION_MAJOR 1
#define CPUDETECT_VERSION_MINOR 0
#define CPUDETECT_VERSION_PATCH 0
#define CPUDETECT_VERSION_STRING "1.0.0"

/* A host that loads or links cpudetect.dll sees the exports as imports. The DLL's export
** list is its cpudetect.def, so the library's own sources (CPUDETECT_BUILDING) and programs
** that link its objects in (CPUDETECT_STATIC, such as its tests) declare plain functions. */
#if defined(_WIN32)
#if defined(CPUDETECT_BUILDING) || defined(CPUDETECT_STATIC)
#define CPUDETECT_API
#else
#define CPUDETECT_API __declspec(dllimport)
#endif
#else
#define CPUDETECT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the support library with argv[0] as the program path and binds the six methods.
** argc is ignored; only argv[0] is read. Call once, before any CpuDetectDispatch. */
CPUDETECT_API void InitCpuDetect(int argc, char **argv);

/* Answers one JSON-RPC 2.0 request text (NUL-terminated, never null). The response text
** belongs to the library and stays valid until the calling thread's next call, which frees
** it (or until the thread ends); other threads' calls leave it alone. */
CPUDETECT_API const char *CpuDetectDispatch(const char *request);

/* Hands the host's argument list to the feature switches before InitCpuDetect: first stands
** in for argv[0], argv[1..argc-1] are read (and copied; the host's array is not changed).
** Only the first call acts. */
CPUDETECT_API void GSwitch_SORegistrationCallback(const char *first, int argc, char **argv);

/* Connects the library to the host's event log. The descriptor's and the thread buffers'
** layouts: README.md, "For integrators", "The event-log descriptor". */
CPUDETECT_API void LUMEN_SharedLibraryRegistrationCallbackV2(void *descriptor);

/* The event-log protocol version this library speaks: 4. */
CPUDETECT_API int LUMEN_GetSharedLibraryLoggingVersion(void);

/* The exports' types, for a host that finds them at run time (dlsym, GetProcAddress). */
typedef void (*cpudetect_init_fn)(int argc, char **argv);
typedef const char *(*cpudetect_dispatch_fn)(const char *request);
typedef void (*cpudetect_switch_registration_fn)(const char *first, int argc, char **argv);
typedef void (*cpudetect_log_registration_fn)(void *descriptor);
typedef int (*cpudetect_log_version_fn)(void);

/* The event-log descriptor a host passes to LUMEN_SharedLibraryRegistrationCallbackV2: eight
** fields of 8 bytes each. It is read at once and not kept. Unused fields may be null; a
** descriptor of zeros means no log. (The library is 64-bit only: every pointer is 8 bytes.) */
typedef struct cpudetect_log_descriptor {
  uint8_t version; /* 0: only this first byte is read; write_record is read from 3 on */
  uint8_t version_unused[7];
  void *(*create_thread_buffer)(void); /* 8: the calling thread's buffer, or null */
  /* 16: stores the host's 32-bit thread-slot index and a getter (or null), once */
  void (*query_thread_slot)(uint32_t **index, void *(**getter)(uint32_t index));
  uint8_t *hook_flag;                                   /* 24: kept, never written */
  void (*release)(void *block);                         /* 32: kept, never called */
  void *(*allocate)(uint64_t count, uint64_t size);     /* 40: kept, never called */
  void *unused48;                                       /* 48: not read */
  /* 56: when not null (version 3 or more), every record goes here instead */
  void (*write_record)(const char *tag, const void *data, uint32_t kind, uint32_t extra);
} cpudetect_log_descriptor;

/* The header of a thread's event-log buffer, which the library reads and writes. The host
** makes a buffer with busy 0 and leaves 16,664 bytes behind wrap_limit for the largest
** record. */
typedef struct cpudetect_thread_buffer {
  uint8_t *write_ptr;  /* 0: where the next record begins */
  uint8_t busy;        /* 8: 1 while a record is being written on this thread */
  uint8_t busy_unused[7];
  uint8_t *start;      /* 16: first byte of the record area */
  uint8_t *wrap_limit; /* 24: no record begins beyond it */
  uint32_t tsc_high;   /* 32: high half of the time stamps of the latest records */
  uint32_t tsc_unused;
  uint8_t *wrap_end;   /* 40: write_ptr at the last wrap */
} cpudetect_thread_buffer;

#ifdef __cplusplus
}
#endif

#endif
