/*
** The command-line host's run-time loading of the library: found beside the program or
** named by --library, opened with dlopen or LoadLibrary, its exports looked up by name.
*/
#include <string>

#include "cli.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
static const char *const LIBRARY_FILE_NAME = "cpudetect.dll";
#else
static const char *const LIBRARY_FILE_NAME = "libcpudetect.so.1";
#endif

/* Directory of the running program, with its trailing separator; empty when unknown. */
static std::string program_directory(void) {
  char path[4096] = {0};
#if defined(_WIN32)
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  if (n == 0 || n >= sizeof path - 1) return std::string();
#else
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
#endif
  std::string p(path);
  size_t slash = p.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

static void *find_symbol(void *handle, const char *name) {
#if defined(_WIN32)
  return (void *)GetProcAddress((HMODULE)handle, name);
#else
  return dlsym(handle, name);
#endif
}

bool cli_load_library(const char *explicit_path, CliLibrary *lib, std::string *reason) {
  *lib = CliLibrary{};
  lib->path = explicit_path ? explicit_path : program_directory() + LIBRARY_FILE_NAME;
#if defined(_WIN32)
  lib->handle = (void *)LoadLibraryA(lib->path.c_str());
  if (!lib->handle) {
    *reason = "cannot load " + lib->path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
#else
  lib->handle = dlopen(lib->path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib->handle) {
    const char *why = dlerror();
    *reason = why ? why : ("cannot load " + lib->path);
    return false;
  }
#endif
  lib->init = (void (*)(int, char **))find_symbol(lib->handle, "InitCpuDetect");
  lib->dispatch = (const char *(*)(const char *))find_symbol(lib->handle, "CpuDetectDispatch");
  lib->switch_callback =
      (void (*)(const char *, int, char **))find_symbol(lib->handle, "GSwitch_SORegistrationCallback");
  lib->log_register = (void (*)(void *))find_symbol(lib->handle, "LUMEN_SharedLibraryRegistrationCallbackV2");
  lib->log_version = (int (*)(void))find_symbol(lib->handle, "LUMEN_GetSharedLibraryLoggingVersion");
  if (!lib->init || !lib->dispatch) {
    *reason = lib->path + " does not export InitCpuDetect and CpuDetectDispatch";
    return false;
  }
  return true;
}
