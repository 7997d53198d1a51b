/*
** POSIX side of the process services: the program's and the library's own file paths, the
** user name, and the Windows-only start-up settings, which have no counterpart here.
*/
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/platform.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int plat_executable_path(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  memset(buffer, 0, size);
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[n] = '\0';
  return 1;
}

/* Copies text into buffer, cut to size - 1 characters. */
static void copy_cut(char *buffer, size_t size, const char *text) {
  size_t n = strlen(text);
  if (n >= size) n = size - 1;
  memcpy(buffer, text, n);
  buffer[n] = '\0';
}

int plat_library_path(char *buffer, size_t size) {
  if (!buffer || size == 0) return PLAT_MODULE_NOT_FOUND;
  buffer[0] = '\0';
  Dl_info info;
  struct link_map *map = nullptr;
  if (!dladdr1((void *)&plat_library_path, &info, (void **)&map, RTLD_DL_LINKMAP) || !map)
    return PLAT_MODULE_NOT_FOUND;
  /* The main program's map has no name; dladdr would then give argv[0], which may be
     relative to a directory the process has since left. */
  if (!map->l_name || !map->l_name[0])
    return plat_executable_path(buffer, size) ? 1 : PLAT_MODULE_NAME_UNREAD;
  if (map->l_name[0] == '/') {
    copy_cut(buffer, size, map->l_name);
    return 1;
  }
  /* A library opened by a relative name: anchor it at the working directory without
     resolving links, so the name the host chose is kept. */
  size_t n = plat_full_path(map->l_name, buffer, size);
  if (n == 0 || n >= size) {
    buffer[0] = '\0';
    return PLAT_MODULE_NAME_UNREAD;
  }
  return 1;
}

void plat_set_memory_priority(void) {}

int plat_sockets_startup(void) {
  return 0;
}

void plat_set_binary_default_mode(void) {}

int plat_shell_appdata(char * /*buffer*/, size_t /*size*/) {
  return 0;
}

int plat_user_name(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  struct passwd entry;
  struct passwd *found = nullptr;
  char scratch[4096];
  if (getpwuid_r(geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found && found->pw_name &&
      found->pw_name[0]) {
    copy_cut(buffer, size, found->pw_name);
    return 1;
  }
  const char *login = getenv("LOGNAME");
  if (login && login[0]) {
    copy_cut(buffer, size, login);
    return 1;
  }
  return 0;
}
