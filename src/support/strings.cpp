/*
** Text, path, number and environment utilities: comparisons, new texts, path joining and
** cleaning, number conversion, escapes and line fields. The only platform difference is
** the separator that cleaned paths are written with (PLAT_NATIVE_SEPARATOR).
*/
#include "support/strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/messages.h"

/* --- character classes ------------------------------------------------------------- */

int gen_is_blank(int ch) {
  // The vertical tab is not among these, and neither is 0, so a loop that skips blanks stops at
  // the terminator.
  signed char c = (signed char)ch;
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

int gen_is_space_or_tab(int ch) {
  signed char c = (signed char)ch;
  return c == ' ' || c == '\t';
}

int gen_is_alnum(int ch) {
  // The cast keeps the low byte and makes codes of 128 and up negative, so they fall outside all
  // three ranges whether the caller passed a signed or an unsigned char.
  signed char c = (signed char)ch;
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int gen_is_separator(int ch) {
  signed char c = (signed char)ch;
  return c == '/' || c == '\\';
}

static int lower_ascii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
static int upper_ascii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}
static int is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/* --- comparisons ------------------------------------------------------------------- */

int gen_strequal(const char *a, const char *b) {
  // A null text equals only another null, not an empty one; gen_strcmp0 and gen_strcasecmp treat
  // the two as the same. Letters are compared without regard to case, for ASCII only.
  if (!a || !b) return a == b;
  for (;; a++, b++) {
    if (lower_ascii((unsigned char)*a) != lower_ascii((unsigned char)*b)) return 0;
    if (!*a) return 1;
  }
}

int gen_strcmp0(const char *a, const char *b) {
  return strcmp(a ? a : "", b ? b : "");
}

int gen_strcasecmp(const char *a, const char *b) {
  const unsigned char *x = (const unsigned char *)(a ? a : "");
  const unsigned char *y = (const unsigned char *)(b ? b : "");
  for (;; x++, y++) {
    // The end of a text is tested before folding, so a text that is a prefix of the other sorts
    // first. Folding goes to lower case, which puts "_" (95) before the letters (97 and up).
    if (!*x) return *y ? -1 : 0;
    if (!*y) return 1;
    int cx = lower_ascii(*x), cy = lower_ascii(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
}

int gen_starts_with(const char *text, const char *prefix) {
  // A null prefix matches whatever text is, even null; a null text matches no other prefix, not
  // even an empty one.
  if (!text || !prefix) return prefix == nullptr;
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

int gen_starts_with_n(const char *text, const char *prefix, int n) {
  if (!text || !prefix) return prefix == nullptr;
  // Compares at most n characters and stops early where prefix ends. A shorter text fails at its
  // terminator, which differs from the prefix character there, so nothing beyond it is read. With
  // n at 0 or below the answer is 1.
  for (int i = 0; i < n && prefix[i]; i++)
    if (text[i] != prefix[i]) return 0;
  return 1;
}

int gen_ends_with(const char *text, const char *suffix) {
  if (!suffix) return 1;
  if (!text) return 0;
  size_t lt = strlen(text), ls = strlen(suffix);
  // The length test has to come first: with a suffix longer than text, lt - ls would wrap and
  // memcmp would read outside the text.
  return ls <= lt && memcmp(text + lt - ls, suffix, ls) == 0;
}

const char *gen_strstr(const char *text, const char *part) {
  // An empty part is reported as not found, where plain strstr would give the start of text.
  if (!text || !part || !*part) return nullptr;
  return strstr(text, part);
}

int gen_is_url(const char *text) {
  if (!text) return 0;
  const char *colon = strchr(text, ':');
  if (!colon || colon[1] != '/' || colon[2] != '/') return 0;
  const char *slash = strchr(text, '/');
  return slash == colon + 1;
}

/* --- new texts ----------------------------------------------------------------------- */

/* Every function here gives a new text from gen_calloc (the caller frees it with gen_free),
** or null where stated. */

char *gen_strdup(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  // No terminator is written here or in the other copying functions: they rely on gen_calloc
  // giving zeroed memory, and ask for one byte more than they fill.
  char *copy = (char *)gen_calloc(1, n + 1);
  memcpy(copy, text, n);
  return copy;
}

// Copies up to n characters but stops at the terminator, so n may exceed the length of text; the
// block is still n + 1 bytes. A negative n gives null.
char *gen_strndup(const char *text, int64_t n) {
  if (!text || n < 0) return nullptr;
  char *copy = (char *)gen_calloc(1, (uint64_t)n + 1);
  for (int64_t i = 0; i < n && text[i]; i++)
    copy[i] = text[i];
  return copy;
}

char *gen_strcat2(const char *a, const char *b) {
  // An empty or null side yields a copy of the other one. The result is therefore null when b is
  // null and a is null or empty.
  if (!a || !*a) return gen_strdup(b);
  if (!b || !*b) return gen_strdup(a);
  size_t la = strlen(a), lb = strlen(b);
  char *text = (char *)gen_calloc(1, la + lb + 1);
  memcpy(text, a, la);
  memcpy(text + la, b, lb);
  return text;
}

char *gen_strcat3(const char *a, const char *b, const char *c) {
  char *ab = gen_strcat2(a, b);
  char *abc = gen_strcat2(ab, c);
  gen_free(ab);
  return abc;
}

char *gen_strjoin_char(const char *a, char ch, const char *b) {
  if (!a) return gen_strdup(b);
  // A ch of 0 would end the text in the middle, so it means plain concatenation. Otherwise ch is
  // written even beside an empty text: "" and "b" with ',' give ",b". Only a null side drops it.
  if (ch == 0) return gen_strcat2(a, b);
  if (!b) return gen_strdup(a);
  size_t la = strlen(a), lb = strlen(b);
  char *text = (char *)gen_calloc(1, la + lb + 2);
  memcpy(text, a, la);
  text[la] = ch;
  memcpy(text + la + 1, b, lb);
  return text;
}

char *gen_strappend_char(char *a, char ch, const char *b) {
  char *text = gen_strjoin_char(a, ch, b);
  // a is released only after the join has read it, so it must be a text from gen_calloc that the
  // caller no longer uses; the caller goes on with the returned one.
  gen_free(a);
  return text;
}

/* --- paths --------------------------------------------------------------------------- */

int gen_is_absolute_path(const char *path) {
  if (!path || !*path) return 0;
  if (gen_is_separator(path[0])) return 1;
  // Whatever character stands before the colon counts, so "C:x" is absolute here too, although it
  // has no separator. gen_basename and root_length accept only a letter as a drive.
  if (path[1] == ':') return 1;
  return path[0] == '~' && (path[1] == 0 || gen_is_separator(path[1]));
}

const char *gen_basename(const char *path) {
  if (!path) return nullptr;
  const char *after = nullptr;
  for (const char *p = path; *p; p++)
    if (gen_is_separator(*p)) after = p + 1;
  if (after) return after;
  if (is_letter((unsigned char)path[0]) && path[1] == ':') return path + 2;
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
  // The dot is looked for in the last component only, so "a.b/c" has none and is kept whole. For
  // "dir/x.txt" and ".o", keep is 5 and le is 2, giving a block of 8 bytes for "dir/x.o". An empty
  // ext leaves a bare "." at the end.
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
  // Both a missing digit and a missing dot before the digits mean there is no group. The p ==
  // begin test also keeps p[-1] from reading before the name.
  if (p == end || p == begin || p[-1] != '.') return nullptr;
  return p - 1;
}

/* Names like libc.so.6 or libx.sa.1.2 are shared libraries with a version number. */
static const char *shared_library_kind(const char *base) {
  const char *end = base + strlen(base);
  for (int groups = 0; groups < 2; groups++) {
    // Each turn cuts one ".digits" group off the end, at most two. "libx.sa.1.2" becomes
    // "libx.sa.1", then "libx.sa", which matches. With three groups the answer is null and
    // gen_extension falls back to the last dot.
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
  // This result is a static text, while the one below points into path. Callers must not free
  // either, nor work out a position in path from the pointer.
  if (kind) return kind;
  const char *dot = strrchr(base, '.');
  return dot ? dot + 1 : nullptr;
}

char *gen_path_join(const char *dir, const char *name) {
  if (name && name[0] != '~' && gen_is_absolute_path(name)) return gen_strdup(name);
  if (!dir || !*dir) return gen_strdup(name);
  char *joined;
  // The separator is added only when dir does not already end with one and name is not empty, so
  // joining with an empty name does not put a separator after dir.
  if (name && *name && !gen_is_separator(dir[strlen(dir) - 1]))
    joined = gen_strjoin_char(dir, PLAT_NATIVE_SEPARATOR, name);
  else
    joined = gen_strcat2(dir, name);
  gen_clean_path(joined, 1);
  // Joining "a" and ".." cleans to an empty text, which would no longer name a directory; "."
  // stands for it.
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
  // The "~" forms count as absolute here, whereas gen_path_join would put them below its
  // directory. Copies returned from this function are not cleaned; only the joined result is.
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
  // Only "/" is tested, so gen_clean_path has to turn "\\" into "/" before this sees a native
  // path. "//server/x" gives 8, leaving "/x" to be cleaned, so a ".." cannot remove the server
  // name.
  if (path[0] == '/' && path[1] == '/') {
    const char *slash = strchr(path + 2, '/');
    return slash ? (size_t)(slash - path) : strlen(path);
  }
  if (is_letter((unsigned char)path[0]) && path[1] == ':') return 2;
  return 0;
}

// A cheap test for two neighbouring characters that are each "/" or ".". It may answer true with
// nothing to remove, as for "/.x", and the rewrite then gives the same text. A lone "." has no
// neighbour and stays as it is.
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
      // Walks back to the start of the last component in out. For "a/b/../c", out holds "a/b" when
      // ".." comes, so last is 2.
      while (last > 0 && out[last - 1] != '/')
        last--;
      bool have = length > 0;
      bool is_up = have && length - last == 2 && out[last] == '.' && out[last + 1] == '.';
      if (have && !is_up) {
        // Drops the component together with the "/" before it: last at 2 makes length 1, leaving
        // "a", and the next component turns it into "a/c". The bytes beyond length are overwritten
        // or cut off by the final terminator.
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
  // A root of 2 also arises for a path such as "//" with no server name; upper_ascii leaves "/"
  // unchanged, so no separate test is needed.
  if (root == 2) path[0] = (char)upper_ascii((unsigned char)path[0]);
  char *rest = path + root;
  bool absolute = rest[0] == '/';
  // The leading "/" stays outside the part that is rewritten, so ".." components cannot remove it.
  // In "C:/a/../b", rest is "/a/../b" and body is "a/../b"; the result "b" is copied back over
  // body, which is at least as long.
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
    // A run of separators counts as one, so "b//c/" has 2 components.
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
  // Walks both paths while whole components match without regard to case; comparing lengths first
  // keeps "ab" from matching "abc". A leading separator makes an empty first component that
  // matches its counterpart, so "/a" and "/b" share the root, and "C:/a" and "D:/a" share nothing.
  while (*b && *t) {
    size_t nb = component_length(b), nt = component_length(t);
    if (nb != nt) break;
    size_t i = 0;
    while (i < nb && lower_ascii((unsigned char)b[i]) == lower_ascii((unsigned char)t[i]))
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
  // base is used up, so what is left of target is already the answer, or "." when the two name the
  // same directory.
  if (!*b) return gen_strdup(*t ? t : ".");
  int ups = count_components(b);
  // Each component left in base costs one "..". From "/a/b/c" to "/a/d", ups is 2: depth 1 gives
  // null, depth 2 gives "../../d" in native separators. When target is used up, t is empty and the
  // result is the ".." steps alone.
  if (depth == 0 || ups > depth || gen_is_separator(*b)) return nullptr;
  char *up = gen_strdup("..");
  for (int i = 1; i < ups; i++)
    up = gen_path_join_free(up, "..");
  return gen_path_join_free(up, t);
}

/* The full form of path through the system, drive letter upper-cased and cleaned; a new
** text or null. */
static char *full_path_of(const char *path) {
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
    // A length of size or more is taken as the room needed: after an answer of 1500 the next
    // buffer has 1501 bytes. The loop gives up with null after four tries.
    size = n + 1;
  }
  return nullptr;
}

char *gen_relative_path(const char *base, const char *target, int resolve, int depth) {
  if (!base || !target) return nullptr;
  // The texts are compared as given first, so the system is asked only when that yields nothing
  // and resolve is set. The same depth limit holds for the second try.
  char *relative = relative_path_of(base, target, depth);
  if (relative || !resolve) return relative;
  char *full_base = full_path_of(base);
  char *full_target = full_path_of(target);
  if (full_base && full_target) relative = relative_path_of(full_base, full_target, depth);
  gen_free(full_base);
  gen_free(full_target);
  return relative;
}

char *gen_read_first_line(const char *path) {
  FILE *stream = gen_fopen(path, "rt");
  if (!stream) return nullptr;
  GenLineBuffer line = {nullptr, 0};
  char *text = gen_read_line(stream, &line);
  gen_fclose(stream);
  // The buffer is released here only when no line was read; after a success it is left alone,
  // because the returned text belongs to the caller.
  if (!text) gen_free(line.text);
  return text;
}

char *gen_read_first_line_in(const char *a, const char *b, const char *c, const char *default_text) {
  // With a alone the path is used exactly as given, because gen_path_join3 would clean it. When no
  // line can be read the caller still gets a text of its own to free, or null if default_text is
  // null.
  char *path = (!b && !c) ? gen_strdup(a) : gen_path_join3(a, b, c);
  char *line = path ? gen_read_first_line(path) : nullptr;
  gen_free(path);
  return line ? line : gen_strdup(default_text);
}

int gen_mkdir(const char *path, int mode) {
  if (!path || !*path) return -1;
  int kind = gen_is_directory(path);
  if (kind == 1) return 0;
  uint32_t attributes = 0;
  // A directory that exists already counts as success. A name that is not a directory but whose
  // attributes can be read is taken by something else, so the call fails without trying to create
  // it.
  if (kind == 0 && plat_file_attributes(path, &attributes)) return -1;
  return plat_mkdir(path, mode);
}

int gen_is_xp_or_later(void) {
  // The value -1 means not asked yet; the platform's answer is kept for later calls.
  static int answer = -1;
  if (answer < 0) answer = plat_is_xp_or_later() ? 1 : 0;
  return answer;
}

/* --- numbers ----------------------------------------------------------------------- */

static int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above the highest base, 36, so the digit loops stop at such a character, the terminator
  // included.
  return 99;
}

int64_t gen_strtoll(const char *text, char **end, int base) {
  if (!text) gen_fatal(1, "gen_strtoll(): str is NULL");
  const char *p = text;
  // Codes 8 to 13 are skipped along with the space, so a backspace counts as leading white space
  // here, unlike in gen_strtoul_int.
  while (*p == ' ' || (*p >= 8 && *p <= 13))
    p++;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // Base 0 chooses by prefix: "0x1f" is read as 16, "017" as 8, anything else as 10. The leading 0
  // of an octal number is not skipped, so "0" alone still has a digit.
  if (base == 0) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    } else {
      base = p[0] == '0' ? 8 : 10;
    }
  } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
  }
  if (base < 2 || base > 36) {
    errno = EINVAL;
    if (end) *end = (char *)text;
    return 0;
  }
  const uint64_t limit = UINT64_MAX / (uint64_t)base;
  uint64_t magnitude = 0;
  bool overflow = false, any = false;
  for (int d; (d = digit_value((unsigned char)*p)) < base; p++) {
    any = true;
    if (overflow) continue;
    // Past this limit another digit would bring the value above the 64-bit signed range in any
    // case, so stopping before the multiplication loses no valid number. Later digits are still
    // stepped over, so that end lands after the whole number.
    if (magnitude >= limit) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * (uint64_t)base + (uint64_t)d;
  }
  // Without a single digit, end goes back to the start of text, before any white space, sign or
  // "0x", which tells the caller that nothing was converted.
  if (end) *end = (char *)(any ? p : text);
  const uint64_t most_negative = (uint64_t)INT64_MAX + 1;
  if (overflow || magnitude > (negative ? most_negative : (uint64_t)INT64_MAX)) {
    errno = ERANGE;
    return negative ? INT64_MIN : INT64_MAX;
  }
  // The negation is done unsigned because the lowest value, with magnitude 2^63, has no positive
  // counterpart in int64_t.
  return negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
}

/* The runtime's unsigned conversion with a 32-bit result on every platform: a magnitude
** beyond 32 bits gives 0xFFFFFFFF and ERANGE, as where the runtime's unsigned long is 32 bits. */
uint32_t gen_strtoul_int(const char *text, char **end, int base) {
  if (!text) {
    if (end) *end = nullptr;
    return 0;
  }
  const char *p = text;
  while (*p == ' ' || (*p >= 9 && *p <= 13))
    p++;
  // strtoull returns a negative number wrapped, so the sign is found separately to recover the
  // magnitude for the range check. "-5" has magnitude 5, passes, and gives 4294967291.
  bool negative = *p == '-';
  int saved = errno;
  // errno is cleared so that a range error left by an earlier call is not taken for one of this
  // conversion; the earlier value is put back if the conversion sets none.
  errno = 0;
  unsigned long long value = strtoull(text, end, base);
  bool range = errno == ERANGE;
  if (!errno) errno = saved;
  unsigned long long magnitude = negative ? 0 - value : value;
  if (range || magnitude > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  return (uint32_t)value;
}

static int octal_value(char c) {
  return (c >= '0' && c <= '7') ? c - '0' : -1;
}

int gen_decode_escape(const char **position) {
  const char *p = *position;
  if (!*p) return 0; /* never step past the terminator */
  if (*p != '\\') {
    *position = p + 1;
    return (unsigned char)*p;
  }
  p++;
  int value;
  switch (*p) {
  case 0:
    *position = p;
    return 0;
  case 'a':
    value = 7;
    break;
  case 'b':
    value = 8;
    break;
  case 'f':
    value = 12;
    break;
  case 'n':
    value = 10;
    break;
  case 'r':
    value = 13;
    break;
  case 't':
    value = 9;
    break;
  case 'v':
    value = 11;
    break;
  case 'x': {
    value = 0;
    p++;
    // At most two hex digits are taken, so "\x414" gives 65 and leaves the "4" as the next
    // character. With no hex digit the value is 0.
    for (int i = 0; i < 2 && digit_value((unsigned char)*p) < 16; i++, p++)
      value = value * 16 + digit_value((unsigned char)*p);
    *position = p;
    return value;
  }
  default:
    if (octal_value(*p) >= 0) {
      value = 0;
      // Up to three octal digits are taken: "\101" is 1*64 + 0*8 + 1 = 65.
      for (int i = 0; i < 3 && octal_value(*p) >= 0; i++, p++)
        value = value * 8 + octal_value(*p);
      *position = p;
      return value;
    }
    value = (unsigned char)*p;
    break;
  }
  *position = p + 1;
  return value;
}

char *gen_unquote(const char *text) {
  if (!text) return nullptr;
  char *out = (char *)gen_calloc(1, strlen(text) + 1);
  char quote = (text[0] == '"' || text[0] == '\'') ? text[0] : 0;
  size_t n = 0;
  const char *p = text;
  while (*p) {
    // Each unescaped quote of the opening kind is dropped, not only the first and last. An escaped
    // one goes through gen_decode_escape and is kept. Every pass consumes at least one character
    // and writes at most one, so out cannot overflow.
    if (quote && *p == quote) {
      p++;
      continue;
    }
    out[n++] = (char)gen_decode_escape(&p);
  }
  return out;
}

/* --- fields ------------------------------------------------------------------------ */

static bool is_field_stop(char c, const char *separators, int count) {
  if (c == 0 || c == '\r' || c == '\n') return true;
  // A negative count selects space and tab, and separators is then not read. Line ends and the
  // terminator stop an unquoted field whatever the separators are.
  if (count < 0) return c == ' ' || c == '\t';
  for (int i = 0; i < count; i++)
    if (separators[i] == c) return true;
  return false;
}

const char *gen_next_field(const char *text, const char *separators, int count) {
  if (!text || !*text) return text;
  const char *p = text;
  if (*p == '"') {
    // Inside quotes, separators and line ends are ordinary characters. A backslash takes the next
    // character with it, so an escaped quote does not close the field; without a closing quote the
    // field runs to the end of text.
    for (p++; *p; p++) {
      if (*p == '\\' && p[1]) {
        p++;
      } else if (*p == '"') {
        return p + 1;
      }
    }
    return p;
  }
  while (!is_field_stop(*p, separators, count))
    p++;
  // A stop character at the very start is a field of its own, so repeated calls move forward. With
  // "," as separator, "a,b" gives "a", then ",", then "b".
  return p == text ? p + 1 : p;
}

char *gen_take_field(const char *text, const char *separators, int count, const char **end, int unquote) {
  const char *stop = gen_next_field(text, separators, count);
  if (end) *end = stop;
  // stop equals text only for an empty text, so null means there are no more fields. end is set
  // before this return.
  if (!text || stop == text) return nullptr;
  char *field = gen_strndup(text, stop - text);
  if (unquote && field[0] == '"') {
    char *plain = gen_unquote(field);
    gen_free(field);
    return plain;
  }
  return field;
}

char *gen_take_field_trimmed(const char *text, const char *separators, int count, const char **end,
                             int unquote) {
  while (text && gen_is_space_or_tab(*text))
    text++;
  const char *stop = nullptr;
  char *field = gen_take_field(text, separators, count, &stop, unquote);
  // Blanks after the field are skipped too, so end points at the next field: "  abc  def" with a
  // negative count gives "abc" and end at "def".
  while (stop && gen_is_space_or_tab(*stop))
    stop++;
  if (end) *end = stop;
  return field;
}

/* --- environment ------------------------------------------------------------------- */

const char *gen_getenv(const char *name, const char *default_value) {
  if (!name || !*name) return default_value;
  const char *value = getenv(name);
  // A variable set to an empty text counts as unset. The value belongs to the environment, so the
  // caller must not free it, and a later change to the environment may invalidate it.
  return (value && *value) ? value : default_value;
}

int gen_setenv(const char *name, const char *value) {
  if (!name || !*name) return 0;
  // A null value is passed on as an empty text. The result is 1 when plat_setenv gives nonzero,
  // and 0 otherwise or when name is null or empty.
  return plat_setenv(name, value ? value : "") ? 1 : 0;
}
