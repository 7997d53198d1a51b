/*
** Fuzz target over the formatting engine. The input is a format, a NUL, then the bytes the
** arguments are made of. The format is read here as the engine reads it, so every conversion
** gets an argument of the type it takes; it is then cut into pieces of at most three
** arguments, and each piece is formatted by every front end, which must agree.
*/
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzlib.h"
#include "support/format.h"
#include "support/memory.h"

namespace {

/* Widths and precisions above this are skipped: they only make long runs of padding. */
constexpr int32_t NUMBER_CAP = 4096;

enum ArgType {
  ARG_INT,
  ARG_UNSIGNED,
  ARG_INT64,
  ARG_UINT64,
  ARG_DOUBLE,
  ARG_TEXT,
  ARG_WIDE_TEXT,
  ARG_POINTER
};

struct Arg {
  ArgType type;
  int64_t integer;     /* the integer kinds; ARG_POINTER: the address's value; the text kinds:
                          index of the text in the storage, -1 for a null text */
  double real;         /* ARG_DOUBLE */
  const char *text;    /* ARG_TEXT; ARG_POINTER for %n: where the count goes */
  const wchar_t *wide; /* ARG_WIDE_TEXT */
};

/* The argument bytes, taken in order; zeros once they run out. */
struct Pool {
  const uint8_t *bytes;
  size_t size;
  size_t at;
  uint64_t take(size_t n) {
    uint64_t value = 0;
    for (size_t i = 0; i < n; i++)
      value |= (uint64_t)(at < size ? bytes[at++] : 0) << (8 * i);
    return value;
  }
};

/* Texts and counts the arguments point at; they live for one input. */
struct Storage {
  std::vector<std::string> texts;
  std::vector<std::wstring> wides;
  int64_t count_slot[64]; /* %n writes here, at most 8 bytes per conversion */
  size_t counts_used = 0;
};

enum Length { LEN_NONE, LEN_CHAR, LEN_SHORT, LEN_LONG, LEN_64 };

/* The length modifiers in the order the engine tries them. */
const struct {
  const char *text;
  Length length;
} length_rows[] = {{"I64", LEN_64}, {"ll", LEN_64}, {"hh", LEN_CHAR}, {"l", LEN_LONG}, {"L", LEN_64},
                   {"j", LEN_64},   {"z", LEN_64},  {"t", LEN_64},    {"I", LEN_64},   {"h", LEN_SHORT}};

/* One conversion's arguments, and where its text ends in the format. */
struct Conversion {
  size_t end;
  std::vector<Arg> args;
};

Arg star_arg(Pool &pool) {
  int value = (int16_t)pool.take(2);
  if (value == INT16_MIN)
    value = INT_MIN; /* the one width the engine refuses */
  else if (value > NUMBER_CAP)
    value = NUMBER_CAP;
  else if (value < -NUMBER_CAP)
    value = -NUMBER_CAP;
  return Arg{ARG_INT, value, 0, nullptr, nullptr};
}

/* A run of digits; false when it is too long to be worth formatting (past INT_MAX the engine
** refuses it at once, which is kept). */
bool skip_number(const char *format, size_t *at) {
  int64_t value = 0;
  while (format[*at] >= '0' && format[*at] <= '9') {
    if (value <= INT_MAX) value = value * 10 + (format[*at] - '0');
    (*at)++;
  }
  return value <= NUMBER_CAP || value > INT_MAX;
}

Arg value_arg(char conversion, Length length, Pool &pool, Storage &storage) {
  char lower = conversion >= 'A' && conversion <= 'Z' ? (char)(conversion - 'A' + 'a') : conversion;
  Arg arg{ARG_INT, 0, 0, nullptr, nullptr};
  switch (lower) {
  case 'd':
  case 'i':
    arg.type = length == LEN_64 ? ARG_INT64 : ARG_INT;
    arg.integer = arg.type == ARG_INT64 ? (int64_t)pool.take(8) : (int32_t)pool.take(4);
    break;
  case 'u':
  case 'o':
  case 'x':
    arg.type = length == LEN_64 ? ARG_UINT64 : ARG_UNSIGNED;
    arg.integer = arg.type == ARG_UINT64 ? (int64_t)pool.take(8) : (int64_t)(uint32_t)pool.take(4);
    break;
  case 'c':
    arg.integer = (int32_t)pool.take(length == LEN_LONG ? 4 : 1);
    break;
  case 'p':
    arg.type = ARG_POINTER;
    arg.integer = (int64_t)pool.take(8);
    break;
  case 'n':
    arg.type = ARG_POINTER;
    arg.text = (const char *)&storage.count_slot[storage.counts_used++ % 64];
    break;
  case 'f':
  case 'e':
  case 'g':
  case 'a': {
    uint64_t bits = pool.take(8);
    arg.type = ARG_DOUBLE;
    memcpy(&arg.real, &bits, sizeof arg.real);
    break;
  }
  case 's': {
    size_t size = (size_t)pool.take(1);
    if (length == LEN_LONG) {
      arg.type = ARG_WIDE_TEXT;
      arg.integer = size == 0xFF ? -1 : (int64_t)storage.wides.size();
      if (size == 0xFF) break;
      std::wstring wide;
      for (size_t i = 0; i < size % 32; i++) {
        wchar_t ch = (wchar_t)pool.take(2);
        wide.push_back(ch ? ch : L'?');
      }
      storage.wides.push_back(wide);
    } else {
      arg.type = ARG_TEXT;
      arg.integer = size == 0xFF ? -1 : (int64_t)storage.texts.size();
      if (size == 0xFF) break;
      std::string text;
      for (size_t i = 0; i < size % 64; i++) {
        char ch = (char)pool.take(1);
        text.push_back(ch ? ch : '?');
      }
      storage.texts.push_back(text);
    }
    break;
  }
  default:
    return Arg{ARG_INT, 0, 0, nullptr, nullptr}; /* a one-character field: no argument */
  }
  return arg;
}

/* Reads the format as the engine does; false when the input is to be skipped. A conversion
** cut off by the end of the format keeps the star arguments the engine has read by then.
** The arguments of texts are filled in by resolve_texts, once the storage no longer moves. */
bool read_format(const char *format, Pool &pool, Storage &storage, std::vector<Conversion> &out) {
  size_t at = 0;
  while (format[at]) {
    if (format[at] != '%') {
      at++;
      continue;
    }
    at++;
    Conversion conversion;
    while (format[at] && strchr("-+ 0#", format[at]))
      at++;
    if (format[at] == '*') {
      at++;
      conversion.args.push_back(star_arg(pool));
    } else if (!skip_number(format, &at)) {
      return false;
    }
    if (format[at] == '.') {
      at++;
      if (format[at] == '*') {
        at++;
        conversion.args.push_back(star_arg(pool));
      } else if (!skip_number(format, &at)) {
        return false;
      }
    }
    while (format[at] == ' ')
      at++;
    Length length = LEN_NONE;
    for (const auto &row : length_rows) {
      size_t n = strlen(row.text);
      if (strncmp(format + at, row.text, n) == 0) {
        length = row.length;
        at += n;
        break;
      }
    }
    if (!format[at]) {
      conversion.end = at;
      out.push_back(conversion);
      break;
    }
    char conversion_char = format[at++];
    char lower = conversion_char >= 'A' && conversion_char <= 'Z' ? (char)(conversion_char - 'A' + 'a')
                                                                  : conversion_char;
    if (strchr("diuoxcpnfegas", lower))
      conversion.args.push_back(value_arg(conversion_char, length, pool, storage));
    conversion.end = at;
    out.push_back(conversion);
  }
  return true;
}

/* Points the text arguments at their storage, in the order they were made. */
void resolve_texts(std::vector<Conversion> &conversions, const Storage &storage) {
  for (Conversion &conversion : conversions)
    for (Arg &arg : conversion.args) {
      if (arg.type == ARG_TEXT && arg.integer >= 0) arg.text = storage.texts[(size_t)arg.integer].c_str();
      if (arg.type == ARG_WIDE_TEXT && arg.integer >= 0)
        arg.wide = storage.wides[(size_t)arg.integer].c_str();
    }
}

/* ---- Calls ---- */

enum FrontEnd { COUNT_ONLY, BOUNDED, UNBOUNDED, ALLOCATED, STREAM };

struct Call {
  FrontEnd front_end;
  const char *format;
  char *buffer;
  size_t size;
  FILE *stream;
  char *text; /* ALLOCATED: the new text */
};

// The formats come from the fuzzer's input: that they are not literals is the point here.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#pragma clang diagnostic ignored "-Wformat-nonliteral"
template <typename... Args> int finish(Call &call, Args... args) {
  switch (call.front_end) {
  case COUNT_ONLY:
    return gen_snprintf(nullptr, 0, call.format, args...);
  case BOUNDED:
    return gen_snprintf(call.buffer, call.size, call.format, args...);
  case UNBOUNDED:
    return gen_sprintf(call.buffer, call.format, args...);
  case ALLOCATED:
    call.text = gen_asprintf(call.format, args...);
    return 0;
  case STREAM:
    return gen_fprintf(call.stream, call.format, args...);
  }
  return -1;
}
#pragma clang diagnostic pop

/* Passes the arguments with their own types: at most three, so every type sequence is one
** instantiation among 8 + 64 + 512. */
template <int Depth, typename... Args> int pass(Call &call, const Arg *args, size_t n, Args... taken) {
  if constexpr (Depth == 0) {
    return finish(call, taken...);
  } else {
    if (n == 0) return finish(call, taken...);
    const Arg &a = args[0];
    switch (a.type) {
    case ARG_INT:
      return pass<Depth - 1>(call, args + 1, n - 1, taken..., (int)a.integer);
    case ARG_UNSIGNED:
      return pass<Depth - 1>(call, args + 1, n - 1, taken..., (unsigned)a.integer);
    case ARG_INT64:
      return pass<Depth - 1>(call, args + 1, n - 1, taken..., (int64_t)a.integer);
    case ARG_UINT64:
      return pass<Depth - 1>(call, args + 1, n - 1, taken..., (uint64_t)a.integer);
    case ARG_DOUBLE:
      return pass<Depth - 1>(call, args + 1, n - 1, taken..., a.real);
    case ARG_TEXT:
      return pass<Depth - 1>(call, args + 1, n - 1, taken..., a.text);
    case ARG_WIDE_TEXT:
      return pass<Depth - 1>(call, args + 1, n - 1, taken..., a.wide);
    case ARG_POINTER:
      return pass<Depth - 1>(call, args + 1, n - 1, taken...,
                             a.text ? (void *)a.text : (void *)(uintptr_t)(uint64_t)a.integer);
    }
    return -1;
  }
}

constexpr size_t PIECE_ARGS = 3;

/* Every front end over one piece of the format; size_hint picks the bounded buffer's size. */
void check_piece(const std::string &piece, const std::vector<Arg> &args, size_t size_hint) {
  Call call{COUNT_ONLY, piece.c_str(), nullptr, 0, nullptr, nullptr};
  int n = pass<PIECE_ARGS>(call, args.data(), args.size());
  if (n < 0) {
    /* A wide text with no multibyte form: every front end fails. */
    call.front_end = ALLOCATED;
    pass<PIECE_ARGS>(call, args.data(), args.size());
    FUZZ_REQUIRE(!call.text, "a failed format gave a text: %s", piece.c_str());
    return;
  }

  std::vector<char> whole((size_t)n + 1, '\x55');
  call = Call{BOUNDED, piece.c_str(), whole.data(), whole.size(), nullptr, nullptr};
  FUZZ_REQUIRE(pass<PIECE_ARGS>(call, args.data(), args.size()) == n, "bounded length differs: %s",
               piece.c_str());
  FUZZ_REQUIRE(whole[(size_t)n] == '\0', "bounded text not terminated: %s", piece.c_str());

  size_t small_size = size_hint % ((size_t)n + 1);
  std::vector<char> small(small_size + 1, '\x55'); /* one byte past the size, which stays */
  call = Call{BOUNDED, piece.c_str(), small.data(), small_size, nullptr, nullptr};
  FUZZ_REQUIRE(pass<PIECE_ARGS>(call, args.data(), args.size()) == n, "truncated length differs: %s",
               piece.c_str());
  if (small_size > 0) {
    FUZZ_REQUIRE(memcmp(small.data(), whole.data(), small_size - 1) == 0 && small[small_size - 1] == '\0',
                 "truncated text differs: %s", piece.c_str());
  }
  FUZZ_REQUIRE(small[small_size] == '\x55', "wrote past the size: %s", piece.c_str());

  std::vector<char> unbounded((size_t)n + 1, '\x55');
  call = Call{UNBOUNDED, piece.c_str(), unbounded.data(), 0, nullptr, nullptr};
  FUZZ_REQUIRE(pass<PIECE_ARGS>(call, args.data(), args.size()) == n &&
                   memcmp(unbounded.data(), whole.data(), n + 1) == 0,
               "unbounded text differs: %s", piece.c_str());

  call = Call{ALLOCATED, piece.c_str(), nullptr, 0, nullptr, nullptr};
  pass<PIECE_ARGS>(call, args.data(), args.size());
  FUZZ_REQUIRE(call.text && memcmp(call.text, whole.data(), (size_t)n + 1) == 0, "allocated text differs: %s",
               piece.c_str());
  gen_free(call.text);

  char *stream_text = nullptr;
  size_t stream_size = 0;
  FILE *stream = open_memstream(&stream_text, &stream_size);
  FUZZ_REQUIRE(stream, "open_memstream failed");
  call = Call{STREAM, piece.c_str(), nullptr, 0, stream, nullptr};
  int accepted = pass<PIECE_ARGS>(call, args.data(), args.size());
  fclose(stream);
  FUZZ_REQUIRE(accepted == n && stream_size == (size_t)n && memcmp(stream_text, whole.data(), (size_t)n) == 0,
               "stream text differs: %s", piece.c_str());
  free(stream_text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t format_size = strnlen((const char *)data, size);
  std::string format((const char *)data, format_size);
  Pool pool{data, size, format_size < size ? format_size + 1 : size};
  size_t size_hint = (size_t)pool.take(2);

  Storage storage;
  std::vector<Conversion> conversions;
  if (!read_format(format.c_str(), pool, storage, conversions)) return 0;
  resolve_texts(conversions, storage);

  /* Pieces end after a conversion; the text after the last one goes with it. */
  size_t start = 0;
  std::vector<Arg> args;
  for (size_t i = 0; i < conversions.size(); i++) {
    const Conversion &conversion = conversions[i];
    args.insert(args.end(), conversion.args.begin(), conversion.args.end());
    bool last = i + 1 == conversions.size();
    if (!last && args.size() + conversions[i + 1].args.size() <= PIECE_ARGS) continue;
    size_t end = last ? format.size() : conversion.end;
    check_piece(format.substr(start, end - start), args, size_hint);
    args.clear();
    start = end;
  }
  if (conversions.empty()) check_piece(format, args, size_hint);
  return 0;
}
