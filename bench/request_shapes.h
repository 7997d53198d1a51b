/*
** The request shapes whose cost by size bench_growth and bench_memory print: ChooseCpuService
** requests whose params carry one large part, made to a given size.
*/
#ifndef CPUDETECT_BENCH_REQUEST_SHAPES_H
#define CPUDETECT_BENCH_REQUEST_SHAPES_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

constexpr int64_t KiB = 1024, MiB = 1024 * 1024;

/* A request shape: the request up to the large part, the unit repeated to fill it ("%d" takes
** the repetition's number, modulo `modulo` when that is not 0), what follows the last unit when
** the units end with a separator, and the rest of the request. */
struct Shape {
  const char *name;
  const char *prefix;
  std::string unit;
  int modulo;
  const char *last;
  const char *suffix;
};

/* Arrays nested as deep as the reader reads: the request's object, its params and the array
** of units hold three levels, so each unit opens the 253 others. */
inline std::string nested_unit() {
  return std::string(253, '[') + std::string(253, ']') + ",";
}

inline const Shape kShapes[] = {
    {"long string", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":\"",
     "abcdefghijklmnopqrstuvwxyz012345", 0, "", "\"},\"id\":1}"},
    {"escapes", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":\"",
     "\\n\\t\\\"\\\\\\/\\u00e9\\u20ac", 0, "", "\"},\"id\":1}"},
    {"many members", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{", "\"m%d\":%d,", 0,
     "\"type\":24", "},\"id\":1}"},
    /* the numbers stay one digit long */
    {"long array", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":[",
     "%d,", 10, "0", "]},\"id\":1}"},
    {"deep nesting", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":[",
     nested_unit(), 0, "[]", "]},\"id\":1}"},
};

/* What every shape's request is answered with. */
inline const char kShapeAnswer[] = "\"cpuServiceName\" : \"ARMService\"";

inline std::string size_name(int64_t bytes) {
  if (bytes % MiB && bytes >= 10 * MiB) return std::to_string(bytes / 1000000) + " MB";
  return bytes >= MiB ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes / KiB) + " KiB";
}

/* A request of the shape of about the given size (within one unit of it). */
inline std::string make_request(const Shape &shape, int64_t bytes) {
  std::string text = shape.prefix;
  int64_t tail = (int64_t)strlen(shape.last) + (int64_t)strlen(shape.suffix);
  text.reserve((size_t)bytes + shape.unit.size() + 64);
  char unit[64];
  bool numbered = shape.unit.find('%') != std::string::npos;
  for (int i = 0; (int64_t)text.size() + tail < bytes; i++) {
    if (!numbered) {
      text += shape.unit;
      continue;
    }
    int n = shape.modulo ? i % shape.modulo : i;
    snprintf(unit, sizeof unit, shape.unit.c_str(), n, n);
    text += unit;
  }
  return text + shape.last + shape.suffix;
}

} // namespace bench

#endif
