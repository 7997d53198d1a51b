/*
** The command-line host's run-time loading of the library: named by --library, or found
** beside the program, in the install's library directory (../lib unless the build was
** configured otherwise), or by the system's search; its exports looked up by name.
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
static const char DIRECTORY_SEPARATOR = '\\';
#else
static const char *const LIBRARY_FILE_NAME = "libcpudetect.so.1";
static const char DIRECTORY_SEPARATOR = '/';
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

/* The install's library directory for a program in dir (which ends in a separator): dir
** followed by the configured path from the program directory to the library directory, each
** leading ".." taken off dir so that messages name the plain path; the configured path
** alone when it is absolute. With its trailing separator, or empty when the path climbs
** above the root. */
static std::string library_directory(std::string dir) {
  std::string rest = CPUDETECT_LIB_FROM_BIN;
  for (char &c : rest)
    if (c == '/' || c == '\\') c = DIRECTORY_SEPARATOR;
  bool absolute = !rest.empty() && rest[0] == DIRECTORY_SEPARATOR;
#if defined(_WIN32)
  absolute = absolute || (rest.size() > 1 && rest[1] == ':'); /* a drive letter */
#endif
  if (absolute) {
    if (rest.back() != DIRECTORY_SEPARATOR) rest += DIRECTORY_SEPARATOR;
    return rest;
  }
  const std::string up = std::string("..") + DIRECTORY_SEPARATOR;
  while (!dir.empty() && (rest == ".." || rest.compare(0, up.size(), up) == 0)) {
    dir = parent_directory(dir);
    rest.erase(0, up.size());
  }
  if (dir.empty() || rest.empty() || rest == ".") return dir;
  if (rest.back() != DIRECTORY_SEPARATOR) rest += DIRECTORY_SEPARATOR;
  return dir + rest;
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
    /* An installed prefix holds bin/cpudetect and the library in its library directory
    ** (lib, lib64, lib/<multiarch>); a build tree, an unpacked archive or a Windows install
    ** holds both side by side. A file found is the one used: one that does not load is
    ** reported rather than passed over for another. */
    std::string dir = program_directory();
    std::string libdir = library_directory(dir);
    std::string tried;
    for (const std::string &at : {dir, libdir == dir ? std::string() : libdir}) {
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
