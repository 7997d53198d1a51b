/*
** Fuzz target over the path functions. The first byte holds the options (native cleaning,
** resolving, the depth of relative paths); the rest, cut at NUL bytes, is up to three paths.
** Every function runs over each path or pair; results must lie inside their inputs, cleaning
** must shorten in place and be settled after one pass, and a relative path must lead back
** to its target.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzlib.h"
#include "support/memory.h"
#include "support/paths.h"
#include "support/text.h"

namespace {

/* A copy in a block of its exact size, so cleaning in place cannot write past it unseen. */
char *exact_copy(const std::string &text) {
  char *copy = (char *)gen_calloc(1, text.size() + 1);
  memcpy(copy, text.data(), text.size());
  return copy;
}

std::string cleaned(const std::string &path, int native) {
  char *copy = exact_copy(path);
  gen_clean_path(copy, native);
  std::string result = copy;
  gen_free(copy);
  return result;
}

bool is_separator(char ch) {
  return ch == '/' || ch == '\\';
}

/* Equal as paths are compared: ASCII case ignored, either separator, and a separator at the
** end ("//server" and "//server/", "C:" and "C:/" once joined with ".") taken as none. */
bool same_path(std::string a, std::string b) {
  if (a.size() > 1 && is_separator(a.back())) a.pop_back();
  if (b.size() > 1 && is_separator(b.back())) b.pop_back();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (is_separator(x) && is_separator(y)) continue;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool has_drive(const std::string &path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool has_server(const std::string &path, int native) {
  auto slash = [native](char ch) { return ch == '/' || (native && ch == '\\'); };
  return path.size() >= 2 && slash(path[0]) && slash(path[1]);
}

/* No empty, "." or ".." component and no separator at the end, after any root: a path the
** relative-path walk takes as it is. */
bool is_plain(const std::string &path) {
  if (path.empty() || is_separator(path.back())) return false;
  size_t start = 0;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) start = 2;
  if (path.size() >= 2 && path[1] == ':') start = 2;
  if (start < path.size() && is_separator(path[start])) start++;
  for (size_t at = start; at <= path.size();) {
    size_t end = at;
    while (end < path.size() && !is_separator(path[end]))
      end++;
    std::string component = path.substr(at, end - at);
    if (component.empty() || component == "." || component == "..") return false;
    if (component.find(':') != std::string::npos || component[0] == '~') return false;
    at = end + 1;
  }
  return true;
}

void check_one(const std::string &path, int native) {
  const char *text = path.c_str();
  const char *end = text + path.size();

  const char *base = gen_basename(text);
  FUZZ_REQUIRE(base >= text && base <= end, "basename outside its path");
  FUZZ_REQUIRE(gen_is_bare_name(text) == (!path.empty() && base == text), "bare name and basename disagree");
  const char *extension = gen_extension(text);
  FUZZ_REQUIRE(!extension || (extension >= base && extension <= end) || strcmp(extension, "so") == 0 ||
                   strcmp(extension, "sa") == 0,
               "extension outside the last component");

  char *dir = gen_dirname(text);
  FUZZ_REQUIRE(!dir || (strlen(dir) <= path.size() && path.compare(0, strlen(dir), dir) == 0),
               "dirname is no prefix of its path");
  gen_free(dir);
  gen_free(gen_replace_extension(text, "gsw"));
  gen_free(gen_replace_extension(text, nullptr));
  gen_free(gen_unquote(text));

  std::string once = cleaned(path, native);
  FUZZ_REQUIRE(once.size() <= path.size(), "cleaning made the path longer");
  /* The root is read before cleaning, so a path whose cleaning brings a drive or a server to
  ** its front ("./c:x") is read with that root only the next time. */
  bool same_root = has_drive(path) == has_drive(once) && has_server(path, native) == has_server(once, native);
  FUZZ_REQUIRE(!same_root || cleaned(once, native) == once,
               "cleaning twice changed the path again: '%s' gives '%s' then '%s'", text, once.c_str(),
               cleaned(once, native).c_str());
}

void check_pair(const std::string &a, const std::string &b, int resolve, int depth) {
  char *joined = gen_path_join(a.c_str(), b.c_str());
  FUZZ_REQUIRE(joined, "no joined path");
  if (!b.empty() && b[0] != '~' && gen_is_absolute_path(b.c_str()))
    FUZZ_REQUIRE(strcmp(joined, b.c_str()) == 0, "joining an absolute name changed it");
  gen_free(joined);
  gen_free(gen_path_join2(a.c_str(), b.c_str()));
  gen_free(gen_path_join3(a.c_str(), b.c_str(), a.c_str()));

  char *relative = gen_relative_path(a.c_str(), b.c_str(), resolve, depth);
  if (relative && !resolve && is_plain(a) && is_plain(b)) {
    /* Joined to its base and cleaned, a relative path is its target again. */
    char *back = gen_path_join(a.c_str(), relative);
    FUZZ_REQUIRE(same_path(back, cleaned(b, 1)), "'%s' from '%s' is '%s', which leads to '%s'", b.c_str(),
                 a.c_str(), relative, back);
    gen_free(back);
  }
  gen_free(relative);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  int native = data[0] & 1;
  int resolve = (data[0] >> 1) & 1;
  int depth = (data[0] >> 2) & 7;
  FuzzPieces paths = fuzz_split(data + 1, size - 1, 3);
  for (int i = 0; i < paths.count; i++)
    paths.piece[i] = paths.piece[i].c_str(); /* the last piece ends at its NUL too */
  for (int i = 0; i < paths.count; i++)
    check_one(paths.piece[i], native);
  for (int i = 0; i < paths.count; i++)
    for (int j = 0; j < paths.count; j++)
      check_pair(paths.piece[i], paths.piece[j], resolve, depth);
  return 0;
}
