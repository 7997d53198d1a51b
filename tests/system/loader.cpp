/*
** The system tests' loader: finds cpudetect beside the test program, loads it with
** LoadLibraryA or dlopen, and records one answer given before InitCpuDetect.
*/
#include "loader.h"

#include <gtest/gtest.h>

#include <deque>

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

std::string OwnDirectory() {
  char path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string text(path, length);
  size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}
void *Symbol(void *module, const char *name) {
  return module ? (void *)GetProcAddress((HMODULE)module, name) : nullptr;
}
void *Open(const std::string &path) {
  return LoadLibraryA(path.c_str());
}
void Close(void *module) {
  FreeLibrary((HMODULE)module);
}
std::string LastError() {
  return "error " + std::to_string(GetLastError());
}
#else
const char *const kLibraryName = "libcpudetect.so";

std::string OwnDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string text(path, (size_t)length);
  size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}
void *Symbol(void *module, const char *name) {
  return module ? dlsym(module, name) : nullptr;
}
void *Open(const std::string &path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void Close(void *module) {
  dlclose(module);
}
std::string LastError() {
  const char *text = dlerror();
  return text ? text : "unknown error";
}
#endif

/* Loads path and starts it with program as the host's first argument; the entry points stay
** null (and the calling test fails) when that cannot be done. early: first record the answer
** to one request sent before the start. */
LoadedLibrary Load(const std::string &path, const std::string &program, bool early) {
  LoadedLibrary library{};
  library.path = path;
  library.module = Open(path);
  if (!library.module) {
    ADD_FAILURE() << "cannot load " << path << ": " << LastError();
    return library;
  }
  library.InitCpuDetect = (void (*)(int, char **))Symbol(library.module, "InitCpuDetect");
  library.CpuDetectDispatch = (const char *(*)(const char *))Symbol(library.module, "CpuDetectDispatch");
  if (!library.InitCpuDetect || !library.CpuDetectDispatch) {
    ADD_FAILURE() << path << " lacks InitCpuDetect or CpuDetectDispatch";
    library.InitCpuDetect = nullptr;
    library.CpuDetectDispatch = nullptr;
    return library;
  }
  if (early)
    library.response_before_init = library.CpuDetectDispatch(
        "{\"id\":\"early\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24}}");
  /* Kept for the process, as a host's argv, which the library may keep. */
  static std::deque<std::string> programs;
  char *argv[] = {&programs.emplace_back(program)[0], nullptr};
  library.InitCpuDetect(1, argv);
  return library;
}

} // namespace

const LoadedLibrary &Library() {
  static LoadedLibrary library =
      Load(OwnDirectory() + "/" + kLibraryName, OwnDirectory() + "/test_system", true);
  if (!library.CpuDetectDispatch) ADD_FAILURE() << "the library is not loaded";
  return library;
}

LoadedLibrary LoadLibraryStartedAs(const std::string &program) {
  return Load(OwnDirectory() + "/" + kLibraryName, program, true);
}

LoadedLibrary LoadLibraryFile(const std::string &path, const std::string &program) {
  return Load(path, program, false);
}

void UnloadLibraryFile(const LoadedLibrary &library) {
  if (library.module) Close(library.module);
}

bool LibraryExports(const char *name) {
  return Symbol(Library().module, name) != nullptr;
}

std::string Dispatch(const std::string &request) {
  const LoadedLibrary &library = Library();
  if (!library.CpuDetectDispatch) return "";
  const char *response = library.CpuDetectDispatch(request.c_str());
  // A std::string must not be built from null, so a null response becomes a marker that shows up
  // in a failed comparison.
  return response ? response : "<null response>";
}
