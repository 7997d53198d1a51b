/*
** Windows side of the process services: the program's and the library's own module files,
** the memory priority, sockets start-up, the default file mode, shell folders, user name.
*/
#include "platform/platform.h"

/* winsock2.h must come before windows.h, which would otherwise bring in the old winsock.h. */
#include <winsock2.h>

#include <windows.h>

#include <psapi.h>
#include <shlobj.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

int plat_executable_path(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  memset(buffer, 0, size);
  /* Newer systems keep size - 1 characters and the terminator; older ones fill the whole
     buffer unterminated, so the last byte is cleared either way. */
  DWORD n = GetModuleFileNameA(NULL, buffer, (DWORD)size);
  buffer[size - 1] = '\0';
  return n > 0 ? 1 : 0;
}

int plat_library_path(char *buffer, size_t size) {
  if (!buffer || size == 0) return PLAT_MODULE_NOT_FOUND;
  memset(buffer, 0, size);
  HANDLE process = GetCurrentProcess();
  HMODULE modules[PLAT_MODULES_MAX];
  DWORD needed = 0;
  if (!EnumProcessModules(process, modules, sizeof modules, &needed)) return PLAT_MODULES_UNLISTED;
  DWORD count = needed / sizeof(HMODULE);
  if (count > PLAT_MODULES_MAX) count = PLAT_MODULES_MAX;
  uintptr_t code = (uintptr_t)&plat_library_path;
  for (DWORD i = 0; i < count; i++) {
    MODULEINFO info;
    if (!GetModuleInformation(process, modules[i], &info, sizeof info)) continue;
    uintptr_t start = (uintptr_t)info.lpBaseOfDll;
    if (code < start || code - start >= info.SizeOfImage) continue;
    DWORD n = GetModuleFileNameA(modules[i], buffer, (DWORD)size);
    buffer[size - 1] = '\0';
    if (n == 0) {
      buffer[0] = '\0';
      return PLAT_MODULE_NAME_UNREAD;
    }
    return 1;
  }
  return count >= PLAT_MODULES_MAX ? PLAT_MODULES_TOO_MANY : PLAT_MODULE_NOT_FOUND;
}

/* Both calls are absent from older systems, so they are looked up by name. */
typedef BOOL(WINAPI *SetProcessInformationFn)(HANDLE, int, LPVOID, DWORD);
typedef LONG(NTAPI *NtSetInformationProcessFn)(HANDLE, ULONG, PVOID, ULONG);

void plat_set_memory_priority(void) {
  HANDLE process = GetCurrentProcess();
  if (GetPriorityClass(process) != NORMAL_PRIORITY_CLASS) return;
  ULONG priority = 5; /* MEMORY_PRIORITY_NORMAL */
  HMODULE kernel = GetModuleHandleA("KERNEL32");
  FARPROC set = kernel ? GetProcAddress(kernel, "SetProcessInformation") : NULL;
  if (set) {
    ((SetProcessInformationFn)(void *)set)(process, 0 /* ProcessMemoryPriority */, &priority,
                                           sizeof priority);
    return;
  }
  HMODULE ntdll = GetModuleHandleA("NTDLL");
  FARPROC nt = ntdll ? GetProcAddress(ntdll, "NtSetInformationProcess") : NULL;
  if (nt)
    ((NtSetInformationProcessFn)(void *)nt)(process, 39 /* ProcessPagePriority */, &priority,
                                            sizeof priority);
}

int plat_sockets_startup(void) {
  WSADATA data;
  return WSAStartup(0x0101, &data);
}

void plat_set_binary_default_mode(void) {
  _fmode = _O_BINARY;
}

typedef BOOL(WINAPI *SHGetSpecialFolderPathAFn)(HWND, LPSTR, int, BOOL);
typedef HRESULT(WINAPI *SHGetSpecialFolderLocationFn)(HWND, int, LPITEMIDLIST *);
typedef BOOL(WINAPI *SHGetPathFromIDListAFn)(LPCITEMIDLIST, LPSTR);
typedef HRESULT(WINAPI *SHGetMallocFn)(IMalloc **);

/* Copies text into buffer when it fits whole; 1 then. */
static int copy_whole(char *buffer, size_t size, const char *text) {
  size_t n = strlen(text);
  if (n == 0 || n >= size) return 0;
  memcpy(buffer, text, n + 1);
  return 1;
}

int plat_shell_appdata(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  HMODULE shell = LoadLibraryA("SHELL32");
  if (!shell) return 0;
  const int folder = 26; /* CSIDL_APPDATA, the roaming application-data folder */
  char path[MAX_PATH + 1];
  memset(path, 0, sizeof path);
  FARPROC by_path = GetProcAddress(shell, "SHGetSpecialFolderPathA");
  if (by_path && ((SHGetSpecialFolderPathAFn)(void *)by_path)(NULL, path, folder, TRUE))
    return copy_whole(buffer, size, path);
  FARPROC location = GetProcAddress(shell, "SHGetSpecialFolderLocation");
  FARPROC from_list = GetProcAddress(shell, "SHGetPathFromIDListA");
  if (!location || !from_list) return 0;
  LPITEMIDLIST list = NULL;
  if (((SHGetSpecialFolderLocationFn)(void *)location)(NULL, folder, &list) != S_OK || !list) return 0;
  int ok = ((SHGetPathFromIDListAFn)(void *)from_list)(list, path) ? 1 : 0;
  FARPROC get_malloc = GetProcAddress(shell, "SHGetMalloc");
  IMalloc *allocator = NULL;
  if (get_malloc && ((SHGetMallocFn)(void *)get_malloc)(&allocator) == S_OK && allocator) {
    allocator->Free(list);
    allocator->Release();
  }
  return ok ? copy_whole(buffer, size, path) : 0;
}

int plat_user_name(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  DWORD length = (DWORD)size;
  if (!GetUserNameA(buffer, &length)) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[size - 1] = '\0';
  return buffer[0] ? 1 : 0;
}
