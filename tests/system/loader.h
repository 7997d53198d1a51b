/*
** Loads the built library from the test program's own directory, the way a host does, and
** hands out its exported entry points. Nothing else of the library is visible here.
*/
#ifndef CPUDETECT_TESTS_SYSTEM_LOADER_H
#define CPUDETECT_TESTS_SYSTEM_LOADER_H

#include <string>

struct LoadedLibrary {
  void (*InitCpuDetect)(int argc, char **argv);
  const char *(*CpuDetectDispatch)(const char *request);
  std::string path;                 /* the file that was loaded */
  std::string response_before_init; /* answer to a well-formed request sent before InitCpuDetect */
  void *module;                     /* the system's handle of the loaded file */
};

/* The library, loaded and started (InitCpuDetect called once) on first use; a library that
** cannot be loaded fails the calling test and gives null entry points. */
const LoadedLibrary &Library();

/* The library loaded and started as a host at program would start it, in a process that has
** not loaded it yet (a death-test child started afresh); null entry points when it cannot be
** loaded. Library() is not to be used in the same process. */
LoadedLibrary LoadLibraryStartedAs(const std::string &program);

/* Loads the library file at path and starts it with program as the host's first argument.
** A file of another path is an instance of its own: it shares no state with the others. */
LoadedLibrary LoadLibraryFile(const std::string &path, const std::string &program);
/* Unloads a library loaded so, once no thread is inside it. */
void UnloadLibraryFile(const LoadedLibrary &library);

/* Whether the library exports a symbol of this name. */
bool LibraryExports(const char *name);

/* Sends one request and copies the response. */
std::string Dispatch(const std::string &request);

#endif
