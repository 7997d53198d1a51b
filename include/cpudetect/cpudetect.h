/*
** cpudetect: the exported entry points of the processor-detection service library.
** A host loads the library, optionally registers its event log and switch arguments,
** calls InitCpuDetect once, then sends JSON-RPC 2.0 request texts to CpuDetectDispatch.
**
** Threads. LUMEN_SharedLibraryRegistrationCallbackV2, GSwitch_SORegistrationCallback and
** InitCpuDetect are start-up calls: make them from one thread, before any request. Once
** InitCpuDetect has returned, CpuDetectDispatch may be called from any number of threads at
** once, and each call answers as the same request would alone. A response text belongs to
** the thread that asked: it stays valid until that thread's next CpuDetectDispatch call, and
** is freed when the thread ends. LUMEN_GetSharedLibraryLoggingVersion may be called at any
** time from any thread. The library starts no thread of its own, and it stays loaded until
** the process ends (unloading it does not unmap it), so a thread's exit never runs code of
** an unmapped module.
*/
#ifndef CPUDETECT_CPUDETECT_H
#define CPUDETECT_CPUDETECT_H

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

#ifdef __cplusplus
}
#endif

#endif
