/*
** Path operations: base names, directories, extensions, joining, cleaning and relative
** paths. The only platform differences are the separator cleaned paths are written with
** and the system's full-path lookup behind a resolved relative path.
*/
#include "support/paths.h"

#include <cstring>

#include "platform/platform.h"
#include "support/memory.h"
#include "support/text.h"

static int is_drive_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
static int fold_case(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
static int upper_case(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int gen_is_absolute_path(const char *path) {
  if (!path || !*path) return 0;
  if (gen_is_separator(path[0])) return 1;
  if (path[1] == ':') return 1;
  return path[0] == '~' && (path[1] == 0 || gen_is_separator(path[1]));
}

const char *gen_basename(const char *path) {
  if (!path) return nullptr;
  const char *after = nullptr;
  for (const char *p = path; *p; p++)
    if (gen_is_separator(*p)) after = p + 1;
  if (after) return after;
  if (is_drive_letter((unsigned char)path[0]) && path[1] == ':') return path + 2;
  return path;
}

int gen_is_bare_name(const char *path) {
  return path && *path && gen_basename(path) == path;
}

char *gen_dirname(const char *path) {
  if (!path) return nullptr;
  const char *last = nullptr;
  for (const char *p = path; *p; p++)
    if (gen_is_separator(*p) || *p == ':') last = p;
  if (!last) return nullptr;
  /* A root separator, a drive colon and the separator after a drive stay with the directory. */
  bool keep = last == path || *last == ':' || last[-1] == ':';
  return gen_strndup(path, (last - path) + (keep ? 1 : 0));
}

char *gen_replace_extension(const char *path, const char *ext) {
  if (!path) return gen_strdup(ext);
  const char *base = gen_basename(path);
  const char *dot = strrchr(base, '.');
  size_t keep = dot ? (size_t)(dot - path) : strlen(path);
  if (ext && *ext == '.') ext++;
  size_t le = ext ? strlen(ext) + 1 : 0;
  char *text = (char *)gen_calloc(1, keep + le + 1);
  memcpy(text, path, keep);
  if (ext) {
    text[keep] = '.';
    memcpy(text + keep + 1, ext, le - 1);
  }
  return text;
}

/* Gives the start of a trailing ".digits" group that ends at end (exclusive), or null. */
static const char *digit_group_start(const char *begin, const char *end) {
  const char *p = end;
  while (p > begin && p[-1] >= '0' && p[-1] <= '9')
    p--;
  if (p == end || p == begin || p[-1] != '.') return nullptr;
  return p - 1;
}

/* Names like libc.so.6 or libx.sa.1.2 are shared libraries with a version number. */
static const char *shared_library_kind(const char *base) {
  const char *end = base + strlen(base);
  for (int groups = 0; groups < 2; groups++) {
    end = digit_group_start(base, end);
    if (!end) return nullptr;
    if (end - base >= 3 && end[-3] == '.' && end[-2] == 's' && (end[-1] == 'o' || end[-1] == 'a'))
      return end[-1] == 'o' ? "so" : "sa";
  }
  return nullptr;
}

const char *gen_extension(const char *path) {
  if (!path) return nullptr;
  const char *base = gen_basename(path);
  const char *kind = shared_library_kind(base);
  if (kind) return kind;
  const char *dot = strrchr(base, '.');
  return dot ? dot + 1 : nullptr;
}

char *gen_path_join(const char *dir, const char *name) {
  if (name && name[0] != '~' && gen_is_absolute_path(name)) return gen_strdup(name);
  if (!dir || !*dir) return gen_strdup(name);
  char *joined;
  if (name && *name && !gen_is_separator(dir[strlen(dir) - 1]))
    joined = gen_strjoin_char(dir, PLAT_NATIVE_SEPARATOR, name);
  else
    joined = gen_strcat2(dir, name);
  gen_clean_path(joined, 1);
  if (!*joined) {
    gen_free(joined);
    return gen_strdup(".");
  }
  return joined;
}

char *gen_path_join_free(char *dir, const char *name) {
  char *joined = gen_path_join(dir, name);
  gen_free(dir);
  return joined;
}

char *gen_path_join2(const char *a, const char *b) {
  if (!b || !*b) return gen_strdup(a);
  if (!a || !*a || gen_is_absolute_path(b)) return gen_strdup(b);
  return gen_path_join(a, b);
}

char *gen_path_join3(const char *a, const char *b, const char *c) {
  char *ab = gen_path_join2(a, b);
  char *abc = gen_path_join(ab, c);
  gen_free(ab);
  return abc;
}

/* Length of the root part: "//server" of a network path, or "X:" of a drive path. */
static size_t root_length(const char *path) {
  if (path[0] == '/' && path[1] == '/') {
    const char *slash = strchr(path + 2, '/');
    return slash ? (size_t)(slash - path) : strlen(path);
  }
  if (is_drive_letter((unsigned char)path[0]) && path[1] == ':') return 2;
  return 0;
}

static bool needs_cleaning(const char *rest) {
  for (const char *p = rest; p[0] && p[1]; p++)
    if ((p[0] == '/' || p[0] == '.') && (p[1] == '/' || p[1] == '.')) return true;
  return false;
}

/* Rewrites rest (the path after its root and leading "/") into out, component by
** component: empty and "." components go, a component followed by ".." goes with it.
** out has room for strlen(rest) + 1 bytes; the result is never longer than rest. */
static void clean_components(const char *rest, bool absolute, bool trailing, char *out) {
  size_t length = 0;
  const char *p = rest;
  while (*p) {
    const char *start = p;
    while (*p && *p != '/')
      p++;
    size_t n = (size_t)(p - start);
    if (*p == '/') p++;
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      /* The last kept component, unless it is itself "..": leading ".." of a relative path stay. */
      size_t last = length;
      while (last > 0 && out[last - 1] != '/')
        last--;
      bool have = length > 0;
      bool is_up = have && length - last == 2 && out[last] == '.' && out[last + 1] == '.';
      if (have && !is_up) {
        length = last > 0 ? last - 1 : 0;
        continue;
      }
      if (!have && absolute) continue; /* "/.." is "/" */
    }
    if (length > 0) out[length++] = '/';
    memcpy(out + length, start, n);
    length += n;
  }
  if (trailing && length > 0) out[length++] = '/';
  out[length] = 0;
}

void gen_clean_path(char *path, int native) {
  if (!path) return;
  if (native)
    for (char *p = path; *p; p++)
      if (*p == '\\') *p = '/';
  size_t root = root_length(path);
  if (root == 2) path[0] = (char)upper_case((unsigned char)path[0]);
  char *rest = path + root;
  bool absolute = rest[0] == '/';
  char *body = rest + (absolute ? 1 : 0);
  if (needs_cleaning(rest)) {
    size_t n = strlen(rest);
    bool trailing = n > 1 && rest[n - 1] == '/';
    char *out = (char *)gen_calloc(1, strlen(body) + 2);
    clean_components(body, absolute, trailing, out);
    strcpy(body, out);
    gen_free(out);
  }
  if (native && PLAT_NATIVE_SEPARATOR != '/')
    for (char *p = path; *p; p++)
      if (*p == '/') *p = PLAT_NATIVE_SEPARATOR;
}

/* Reads the component at p (up to a separator or the end); gives its length. */
static size_t component_length(const char *p) {
  size_t n = 0;
  while (p[n] && !gen_is_separator(p[n]))
    n++;
  return n;
}

static int count_components(const char *p) {
  int count = 0;
  while (*p) {
    size_t n = component_length(p);
    if (n > 0) count++;
    p += n;
    while (gen_is_separator(*p))
      p++;
  }
  return count;
}

static char *relative_path_of(const char *base, const char *target, int depth) {
  if (!gen_is_absolute_path(base) || !gen_is_absolute_path(target)) return nullptr;
  const char *b = base, *t = target;
  bool common = false;
  /* Two separators and a server name are one root: paths on different servers share nothing. */
  bool network_b = gen_is_separator(b[0]) && gen_is_separator(b[1]);
  bool network_t = gen_is_separator(t[0]) && gen_is_separator(t[1]);
  if (network_b || network_t) {
    if (!network_b || !network_t) return nullptr;
    b += 2;
    t += 2;
  }
  while (*b && *t) {
    size_t nb = component_length(b), nt = component_length(t);
    if (nb != nt) break;
    size_t i = 0;
    while (i < nb && fold_case((unsigned char)b[i]) == fold_case((unsigned char)t[i]))
      i++;
    if (i < nb) break;
    common = true;
    b += nb;
    t += nt;
    /* One separator ends the component; a second one leaves the rest absolute. */
    if (gen_is_separator(*b)) b++;
    if (gen_is_separator(*t)) t++;
  }
  if (!common) return nullptr;
  /* A target that goes on with a second separator would be joined as an absolute path. */
  if (gen_is_separator(*t)) return nullptr;
  if (!*b) return gen_strdup(*t ? t : ".");
  int ups = count_components(b);
  if (depth == 0 || ups > depth || gen_is_separator(*b)) return nullptr;
  char *up = gen_strdup("..");
  for (int i = 1; i < ups; i++)
    up = gen_path_join_free(up, "..");
  return gen_path_join_free(up, t);
}

char *gen_full_path(const char *path) {
  size_t size = 1024;
  for (int attempt = 0; attempt < 4; attempt++) {
    char *buffer = (char *)gen_calloc(1, size);
    size_t n = plat_full_path(path, buffer, size);
    if (n == 0) {
      gen_free(buffer);
      return nullptr;
    }
    if (n < size) {
      gen_clean_path(buffer, 1);
      return buffer;
    }
    gen_free(buffer);
    size = n + 1;
  }
  return nullptr;
}

char *gen_relative_path(const char *base, const char *target, int resolve, int depth) {
  if (!base || !target) return nullptr;
  char *relative = relative_path_of(base, target, depth);
  if (relative || !resolve) return relative;
  char *full_base = gen_full_path(base);
  char *full_target = gen_full_path(target);
  if (full_base && full_target) relative = relative_path_of(full_base, full_target, depth);
  gen_free(full_base);
  gen_free(full_target);
  return relative;
}
