/*
** The command-line host's run-time loading of the library: named by --library, or found
** beside the program, in ../lib, or by the system's search; its exports looked up by name.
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
static const char *const LIB_DIRECTORY = "lib\\";
#else
static const char *const LIBRARY_FILE_NAME = "libcpudetect.so.1";
static const char *const LIB_DIRECTORY = "lib/";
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

/* The directory above dir (which ends in a separator), with its trailing separator; empty
** when dir has no parent to name. */
static std::string parent_directory(const std::string &dir) {
  if (dir.size() < 2) return std::string();
  size_t slash = dir.find_last_of("/\\", dir.size() - 2);
  return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

static bool file_exists(const std::string &path) {
#if defined(_WIN32)
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  return access(path.c_str(), F_OK) == 0;
#endif
}

/* Opens the library file; null with the system's reason when it does not load. */
static void *open_library(const std::string &path, std::string *why) {
#if defined(_WIN32)
  void *handle = (void *)LoadLibraryA(path.c_str());
  if (!handle) *why = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *text = dlerror();
    *why = text ? text : ("cannot load " + path);
  }
#endif
  return handle;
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
  if (explicit_path) {
    lib->path = explicit_path;
    lib->handle = open_library(lib->path, reason);
  } else {
    /* An installed prefix holds bin/cpudetect and lib/<library>; a build tree or an
    ** unpacked archive holds both side by side. A file found is the one used: one that
    ** does not load is reported rather than passed over for another. */
    std::string dir = program_directory();
    std::string parent = parent_directory(dir);
    std::string tried;
    for (const std::string &at : {dir, parent.empty() ? parent : parent + LIB_DIRECTORY}) {
      if (at.empty()) continue;
      std::string candidate = at + LIBRARY_FILE_NAME;
      if (file_exists(candidate)) {
        lib->path = candidate;
        lib->handle = open_library(candidate, reason);
        break;
      }
      tried += candidate + ", ";
    }
    if (lib->path.empty()) {
      lib->path = LIBRARY_FILE_NAME;
      lib->handle = open_library(lib->path, reason);
      if (!lib->handle)
        *reason = std::string("cannot find ") + LIBRARY_FILE_NAME + ": tried " + tried +
                  "and the system's library search (" + *reason + ")";
    }
  }
  if (!lib->handle) return false;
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
