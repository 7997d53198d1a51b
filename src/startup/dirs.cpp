/*
** Installation and configuration directories: the program, installation, site default
** configuration and target directories derived once from the program path, the ".redirect_host32"
** file, the working directory read once, and the user data directory it falls back to.
** Each is filled once, on first need, under one lock, and read without it once filled; a
** redirect file the system lacked the resources to read leaves its directories unfilled.
*/
#include "startup/dirs.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "startup/startup.h"
#include "support/env.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/text.h"

/* Install types 2, 3 and 4 are supported; all three give the same directories. */
constexpr int INSTALL_TYPE_FIRST = 2;
constexpr int INSTALL_TYPE_COUNT = 3;

/* The environment's list separator for "PATH". */
constexpr char PATH_LIST_SEPARATOR = PLAT_WINDOWS ? ';' : ':';

static char *program_dir = nullptr;
static char *install_dirs[INSTALL_TYPE_COUNT];
static char *site_dirs[INSTALL_TYPE_COUNT];
static char *target_dir = nullptr;
/* What the site and target directories come out as while a redirect file cannot be read for
** want of a resource: made on the first such lookup, kept for the process. Filled once, under
** PLAT_LOCK_DIRECTORIES, and only read under it. */
static char *provisional_site_dirs[INSTALL_TYPE_COUNT];
static char *provisional_target_dir = nullptr;
static char cwd_buffer[4096 + 1];
static bool home_read = false;
static char *home_dir = nullptr;
static bool user_data_known = false;
static char *user_data_dir = nullptr;

static bool warned_progdir = false;
static bool warned_install_type = false;
static bool warned_install_none = false;
static bool warned_site_type = false;

/* PLAT_LOCK_DIRECTORIES guards every fill and warning above; it is recursive, since the
** getters call one another while they fill (the install directory asks for the program
** directory, the working directory for the user data directory). A cell once filled is
** never written again, so it is read without the lock; its value is published with release
** order, read with acquire. */

template <typename T> static T filled(T &cell) {
  return std::atomic_ref<T>(cell).load(std::memory_order_acquire);
}
template <typename T> static void publish(T &cell, T value) {
  std::atomic_ref<T>(cell).store(value, std::memory_order_release);
}
static bool cwd_known = false; /* cwd_buffer holds the working directory: filled once, as above */

static const char *program_path_text(void) {
  return gen_program_path ? gen_program_path : "(null)";
}

/* The first directory of "PATH" that holds the bare name, joined with it; or null. */
static char *search_path(const char *name) {
  const char *list = gen_getenv("PATH", nullptr);
  if (!list) return nullptr;
  for (const char *start = list; *start;) {
    const char *end = strchr(start, PATH_LIST_SEPARATOR);
    if (!end) end = start + strlen(start);
    if (end > start) {
      char *dir = gen_strndup(start, end - start);
      char *candidate = gen_path_join(dir, name);
      gen_free(dir);
      if (gen_executable_exists(candidate) == 1) return candidate;
      gen_free(candidate);
    }
    start = *end ? end + 1 : end;
  }
  return nullptr;
}

/* The file with its directory made a full path by the system; the file itself when the
** lookup fails. Takes ownership of file. */
static char *with_full_directory(char *file) {
  char *dir = gen_dirname(file);
  char *full = dir ? gen_full_path(dir) : nullptr;
  gen_free(dir);
  if (!full) return file;
  char *joined = gen_path_join_free(full, gen_basename(file));
  gen_free(file);
  return joined;
}

const char *gen_getprogdir(void) {
  if (const char *known = filled(program_dir)) return known;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  if (program_dir) return program_dir;
  const char *program = gen_program_path;
  char *file = nullptr;
  if (program && *program) {
    if (!gen_is_bare_name(program)) {
      file = gen_make_absolute(program);
      if (gen_executable_exists(file) != 1) {
        gen_free(file);
        file = nullptr;
      }
    } else {
      file = search_path(program);
    }
  }
  if (file) {
    file = with_full_directory(file);
    publish(program_dir, gen_dirname(file));
    gen_free(file);
  }
  if (!program_dir && !warned_progdir) {
    warned_progdir = true;
    gen_warning("gen_getprogdir(): for %s returns NULL\n\tmost likely gen_init() was not called with the "
                "correct argv[0] value",
                program_path_text());
  }
  return program_dir;
}

/* gen_redirect_dir; *short_of is set when the file could not be read for want of a resource. */
static char *redirect_dir(const char *directory, const char *redirect_name, bool *short_of) {
  char *file = gen_path_join3(directory, redirect_name, nullptr);
  char *line = gen_read_first_line(file);
  if (!line && gen_note_resource_shortage(file, errno)) *short_of = true;
  gen_free(file);
  if (!line) return nullptr;
  char *result;
  if (!directory) {
    result = gen_make_absolute(line);
  } else if (line[0] == '\0') {
    result = gen_strdup("");
  } else if (line[0] == '~' && (line[1] == '\0' || gen_is_separator(line[1]))) {
    result = gen_make_absolute(line);
  } else if (gen_is_absolute_path(line)) {
    result = gen_strdup(line);
    gen_clean_path(result, 1);
  } else {
    result = gen_path_join(directory, line);
  }
  gen_free(line);
  return result;
}

char *gen_redirect_dir(const char *directory, const char *redirect_name) {
  bool short_of = false;
  return redirect_dir(directory, redirect_name, &short_of);
}

/* Whether install_type is one of ours; the first refusal per function is reported. */
static bool install_type_known(int install_type, bool *warned, const char *function) {
  if (install_type >= INSTALL_TYPE_FIRST && install_type < INSTALL_TYPE_FIRST + INSTALL_TYPE_COUNT)
    return true;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  if (!*warned) {
    *warned = true;
    gen_warning("%s(): Unsupported install type", function);
  }
  return false;
}

/* gen_getinstalldir; with the redirect file unread for want of a resource, the program
** directory, as without the file, and *short_of set. */
static const char *install_dir(int install_type, bool *short_of) {
  if (!install_type_known(install_type, &warned_install_type, "gen_getinstalldir")) return nullptr;
  char **slot = &install_dirs[install_type - INSTALL_TYPE_FIRST];
  if (const char *known = filled(*slot)) return known;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  if (*slot) return *slot;
  const char *program = gen_getprogdir();
  bool unread = false;
  char *dir = redirect_dir(program, ".redirect_host32", &unread);
  if (unread && program) {
    *short_of = true;
    return program;
  }
  if (!dir) dir = gen_strdup(program);
  if (!dir) {
    if (!warned_install_none) {
      warned_install_none = true;
      gen_warning(
          "gen_getinstalldir(): for %s returns NULL\n\tmost likely gen_init() was not called with the "
          "correct argv[0] value",
          program_path_text());
    }
    return nullptr;
  }
  publish(*slot, dir);
  return dir;
}

const char *gen_getinstalldir(int install_type) {
  bool short_of = false;
  return install_dir(install_type, &short_of);
}

/* gen_is_source_tree; *short_of is set when its redirect file could not be read for want of
** a resource. */
static int source_tree(const char *directory, bool *short_of) {
  /* The installation directory is itself the result of a redirect, so a second redirect
     file in it is followed here. */
  char *d = redirect_dir(directory, ".redirect_host32", short_of);
  if (!d) d = gen_strdup(directory);
  int answer = 0;
  if (gen_is_directory_in(d, "target") == 1 || gen_is_directory_in(d, "defaults") == 1)
    answer = 0;
  else if (gen_is_directory_in(d, "../src/target") == 1)
    answer = gen_is_directory_in(d, "../src/configuration") == 1 ? 1 : 0;
  gen_free(d);
  return answer;
}

int gen_is_source_tree(const char *directory) {
  bool short_of = false;
  return source_tree(directory, &short_of);
}

/* Fills slot, under the lock, with the installation's data directory: in_tree below a source
** tree, else installed. While a redirect file cannot be read for want of a resource the slot
** stays empty and the directory is the one provisional holds, made once. */
static const char *data_dir(char **slot, char **provisional, int install_type, const char *in_tree,
                            const char *installed, bool *short_of) {
  bool unread = false;
  const char *install = install_dir(install_type, &unread);
  char *dir =
      source_tree(install, &unread) ? gen_path_join(install, in_tree) : gen_path_join(install, installed);
  if (!unread) {
    publish(*slot, dir);
    return dir;
  }
  *short_of = true;
  if (*provisional) {
    gen_free(dir);
    return *provisional;
  }
  *provisional = dir;
  return dir;
}

const char *gen_getsitedefaultconfigdir_checked(int install_type, bool *provisional) {
  *provisional = false;
  if (!install_type_known(install_type, &warned_site_type, "gen_getsitedefaultconfigdir")) return nullptr;
  int index = install_type - INSTALL_TYPE_FIRST;
  if (const char *known = filled(site_dirs[index])) return known;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  if (site_dirs[index]) return site_dirs[index];
  return data_dir(&site_dirs[index], &provisional_site_dirs[index], install_type,
                  "../src/configuration/defaults", "defaults", provisional);
}

const char *gen_getsitedefaultconfigdir(int install_type) {
  bool provisional = false;
  return gen_getsitedefaultconfigdir_checked(install_type, &provisional);
}

const char *gen_gettargetdir_checked(bool *provisional) {
  *provisional = false;
  if (const char *known = filled(target_dir)) return known;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  if (target_dir) return target_dir;
  return data_dir(&target_dir, &provisional_target_dir, INSTALL_TYPE_FIRST, "../src/target", "target",
                  provisional);
}

const char *gen_gettargetdir(void) {
  bool provisional = false;
  return gen_gettargetdir_checked(&provisional);
}

static const char *home_directory(void) {
  if (filled(home_read)) return home_dir;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  if (!home_read) {
    home_dir = gen_strdup(gen_getenv("HOME", nullptr));
    publish(home_read, true);
  }
  return home_dir;
}

char *gen_make_absolute(const char *path) {
  if (!path) return nullptr;
  if (path[0] == '\0') return gen_strdup("");
  if (gen_is_url(path)) return gen_strdup(path);
  if (path[0] == '~' && (path[1] == '\0' || gen_is_separator(path[1]))) {
    const char *home = home_directory();
    if (home) {
      const char *rest = path + 1;
      while (gen_is_separator(*rest))
        rest++;
      char *result = *rest ? gen_path_join(home, rest) : gen_strdup(home);
      gen_clean_path(result, 1);
      return result;
    }
  }
  if (!gen_is_absolute_path(path)) return gen_path_join(gen_getcwd(), path);
  char *result = gen_strdup(path);
  gen_clean_path(result, 1);
  return result;
}

const char *gen_getcwd(void) {
  if (filled(cwd_known)) return cwd_buffer;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  if (cwd_known) return cwd_buffer;
  if (plat_getcwd(cwd_buffer, sizeof cwd_buffer - 1) && cwd_buffer[0]) {
    publish(cwd_known, true);
    return cwd_buffer;
  }
  cwd_buffer[0] = '\0';
  const char *fallback = gen_getuserdatadir();
  if (!fallback) gen_fatal(1, "Could not get current working directory.");
  size_t n = strlen(fallback);
  if (n > sizeof cwd_buffer - 1) n = sizeof cwd_buffer - 1;
  memcpy(cwd_buffer, fallback, n);
  cwd_buffer[n] = '\0';
  publish(cwd_known, cwd_buffer[0] != '\0');
  return cwd_buffer;
}

/* A copy of the variable's value when it names an existing directory; else null. */
static char *directory_from_env(const char *name) {
  const char *value = gen_getenv(name, nullptr);
  return value && gen_is_directory(value) == 1 ? gen_strdup(value) : nullptr;
}

/* The last resort: a per-user directory below a "Users" directory beside the program's,
** made when missing. */
static char *users_fallback(void) {
  char *users = gen_path_join2(gen_getprogdir(), PLAT_WINDOWS ? "..\\Users" : "../Users");
  char *result = nullptr;
  if (users && gen_mkdir(users, 0755) == 0) {
    char name[257];
    if (!plat_user_name(name, sizeof name) || name[0] == '\0') strcpy(name, "default");
    char *own = gen_path_join(users, name);
    if (gen_mkdir(own, 0755) == 0)
      result = own;
    else
      gen_free(own);
  }
  gen_free(users);
  return result;
}

/* Windows: APPDATA, the shell's application-data folder, USERPROFILE. Linux keeps the same
** order with its own names: XDG_DATA_HOME, then HOME/.local/share. */
static char *find_user_data_dir(void) {
  char *dir = nullptr;
  if (PLAT_WINDOWS) {
    if (gen_is_xp_or_later()) dir = directory_from_env("APPDATA");
    if (!dir) {
      char path[4096];
      if (plat_shell_appdata(path, sizeof path)) dir = gen_strdup(path);
    }
    if (!dir) dir = directory_from_env("USERPROFILE");
  } else {
    dir = directory_from_env("XDG_DATA_HOME");
    const char *home = gen_getenv("HOME", nullptr);
    if (!dir && home) {
      char *share = gen_path_join(home, ".local/share");
      if (gen_is_directory(share) == 1)
        dir = share;
      else
        gen_free(share);
    }
  }
  return dir ? dir : users_fallback();
}

const char *gen_getuserdatadir(void) {
  if (filled(user_data_known)) return user_data_dir;
  PlatLockHold hold(PLAT_LOCK_DIRECTORIES);
  // The search may come back here through the program directory: it then finds none. Read
  // and written only under the lock.
  static bool searching = false;
  if (!user_data_known && !searching) {
    searching = true;
    user_data_dir = find_user_data_dir();
    publish(user_data_known, true);
  }
  return user_data_dir;
}
