/*
** The system tests' loader: finds cpudetect beside the test program, loads it with
** LoadLibraryA or dlopen, and records one answer given before InitCpuDetect.
*/
#include "loader.h"

#include <gtest/gtest.h>

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
const char *const kLibraryName = "cpudetect.dll";
HMODULE handle = nullptr;

std::string OwnDirectory() {
  char path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string text(path, length);
  size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}
void *Symbol(const char *name) {
  return handle ? (void *)GetProcAddress(handle, name) : nullptr;
}
bool Open(const std::string &path) {
  return (handle = LoadLibraryA(path.c_str())) != nullptr;
}
std::string LastError() {
  return "error " + std::to_string(GetLastError());
}
#else
const char *const kLibraryName = "libcpudetect.so";
void *handle = nullptr;

std::string OwnDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string text(path, (size_t)length);
  size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}
void *Symbol(const char *name) {
  return handle ? dlsym(handle, name) : nullptr;
}
bool Open(const std::string &path) {
  return (handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr;
}
std::string LastError() {
  const char *text = dlerror();
  return text ? text : "unknown error";
}
#endif

/* program is the path the library is started with; kept for the process, as a host's argv. */
LoadedLibrary Load(const std::string &program) {
  LoadedLibrary library{};
  library.path = OwnDirectory() + "/" + kLibraryName;
  if (!Open(library.path)) {
    ADD_FAILURE() << "cannot load " << library.path << ": " << LastError();
    return library;
  }
  library.InitCpuDetect = (void (*)(int, char **))Symbol("InitCpuDetect");
  library.CpuDetectDispatch = (const char *(*)(const char *))Symbol("CpuDetectDispatch");
  if (!library.InitCpuDetect || !library.CpuDetectDispatch) {
    ADD_FAILURE() << library.path << " lacks InitCpuDetect or CpuDetectDispatch";
    return library;
  }
  library.response_before_init = library.CpuDetectDispatch(
      "{\"id\":\"early\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24}}");
  char *argv[] = {strdup(program.c_str()), nullptr};
  library.InitCpuDetect(1, argv);
  return library;
}

} // namespace

const LoadedLibrary &Library() {
  static LoadedLibrary library = Load(OwnDirectory() + "/test_system");
  if (!library.CpuDetectDispatch) ADD_FAILURE() << "the library is not loaded";
  return library;
}

LoadedLibrary LoadLibraryStartedAs(const std::string &program) {
  return Load(program);
}

bool LibraryExports(const char *name) {
  Library();
  return Symbol(name) != nullptr;
}

std::string Dispatch(const std::string &request) {
  const LoadedLibrary &library = Library();
  if (!library.CpuDetectDispatch) return "";
  const char *response = library.CpuDetectDispatch(request.c_str());
  return response ? response : "<null response>";
}
