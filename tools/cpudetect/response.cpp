/*
** The command-line host's view of the library's texts: a small reader of JSON response
** texts into a flat list of values, compact writing and quoting, and sending one request.
*/
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"

/* Nesting deeper than this is refused; responses nest a few levels. */
static const int CLI_JSON_DEPTH_LIMIT = 200;

namespace {

// One cursor is passed by reference through the whole recursive read, so position and failure are
// shared by all levels. The bytes end at end, not at a zero, which is why reads of p are preceded
// by a bounds test.
struct JsonCursor {
  const char *start; /* the text, for offsets in reasons */
  const char *p;     /* the next byte to read */
  const char *end;
  CliJson *doc;
  const char *error; /* the first failure, or null */
  size_t error_at;
};

// Returns false so that a reader can record a failure and leave in one statement. The offset is
// where the cursor stands: "[1 2]" is refused at offset 3, on the 2.
bool fail(JsonCursor &c, const char *what) {
  if (!c.error) {
    c.error = what;
    c.error_at = (size_t)(c.p - c.start);
  }
  return false;
}

void skip_blanks(JsonCursor &c) {
  while (c.p < c.end && (*c.p == ' ' || *c.p == '\t' || *c.p == '\n' || *c.p == '\r'))
    c.p++;
}

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

/* Decodes the string at the cursor (on its opening quote) onto the document's texts. */
bool read_string(JsonCursor &c, uint32_t *at, uint32_t *len) {
  std::string &texts = c.doc->texts;
  // An offset rather than a pointer, because appending to texts may move its storage.
  size_t first = texts.size();
  c.p++; /* the opening quote */
  for (;;) {
    const char *run = c.p;
    while (c.p < c.end && *c.p != '"' && *c.p != '\\')
      c.p++;
    texts.append(run, (size_t)(c.p - run));
    if (c.p >= c.end) return fail(c, "unterminated string");
    // The byte stepped over is either the closing quote or a backslash; only the backslash goes on
    // to the escape handling below.
    if (*c.p++ == '"') break;
    if (c.p >= c.end) return fail(c, "unterminated string");
    char e = *c.p++;
    switch (e) {
    case 'b':
      texts.push_back('\b');
      break;
    case 'f':
      texts.push_back('\f');
      break;
    case 'n':
      texts.push_back('\n');
      break;
    case 'r':
      texts.push_back('\r');
      break;
    case 't':
      texts.push_back('\t');
      break;
    case 'u': {
      /* The library writes \u00XX for single bytes; wider code points are kept as '?'. */
      if (c.end - c.p < 4) return fail(c, "short \\u escape");
      unsigned v = 0;
      for (int k = 0; k < 4; k++) {
        int h = hex_value(c.p[k]);
        if (h < 0) return fail(c, "bad \\u escape");
        v = v * 16 + (unsigned)h;
      }
      c.p += 4;
      texts.push_back(v < 256 ? (char)v : '?');
      break;
    }
    default:
      // Covers the quote, backslash and slash, which stand for themselves. An unknown escape is
      // accepted the same way, so \q yields q.
      texts.push_back(e);
      break;
    }
  }
  *at = (uint32_t)first;
  *len = (uint32_t)(texts.size() - first);
  return true;
}

bool read_value(JsonCursor &c, int depth, uint32_t key_at, uint32_t key_len);

/* One member of an object: its key, ':', and its value. */
bool read_member(JsonCursor &c, int depth) {
  uint32_t at = 0, len = 0;
  if (c.p >= c.end || *c.p != '"') return fail(c, "expected a key");
  if (!read_string(c, &at, &len)) return false;
  skip_blanks(c);
  if (c.p >= c.end || *c.p != ':') return fail(c, "expected ':'");
  c.p++;
  return read_value(c, depth + 1, at, len);
}

/* The members or elements of the container values[self], the cursor just past its opening
** bracket, up to and past its closing one. */
bool read_container(JsonCursor &c, int depth, size_t self) {
  std::vector<CliValue> &values = c.doc->values;
  bool object = values[self].kind == CliValue::Object;
  char close = object ? '}' : ']';
  skip_blanks(c);
  if (c.p < c.end && *c.p == close) {
    c.p++;
    values[self].end = (uint32_t)values.size();
    return true;
  }
  for (;;) {
    skip_blanks(c);
    if (!(object ? read_member(c, depth) : read_value(c, depth + 1, 0, 0))) return false;
    skip_blanks(c);
    if (c.p >= c.end) return fail(c, "unexpected end of text");
    if (*c.p == ',') {
      c.p++;
      continue;
    }
    if (*c.p == close) {
      c.p++;
      values[self].end = (uint32_t)values.size();
      return true;
    }
    return fail(c, "expected ',' or a closing bracket");
  }
}

/* An integer: an optional '-' and decimal digits. */
bool read_number(JsonCursor &c, CliValue *value) {
  bool negative = *c.p == '-';
  if (negative) c.p++;
  uint64_t v = 0;
  const char *digits = c.p;
  while (c.p < c.end && *c.p >= '0' && *c.p <= '9')
    v = v * 10 + (uint64_t)(*c.p++ - '0');
  if (c.p == digits) return fail(c, "expected digits");
  value->kind = CliValue::Int;
  value->integer = negative ? (int64_t)(0 - v) : (int64_t)v;
  return true;
}

/* true, false or null. */
bool read_word(JsonCursor &c, CliValue *value) {
  static const struct {
    const char *word;
    size_t length;
    CliValue::Kind kind;
    bool flag;
  } words[] = {
      {"true", 4, CliValue::Bool, true},
      {"false", 5, CliValue::Bool, false},
      {"null", 4, CliValue::Null, false},
  };
  for (const auto &w : words) {
    if ((size_t)(c.end - c.p) >= w.length && memcmp(c.p, w.word, w.length) == 0) {
      value->kind = w.kind;
      value->flag = w.flag;
      c.p += w.length;
      return true;
    }
  }
  return fail(c, "unexpected character");
}

/* Appends the value at the cursor, and everything it holds, to the document: the value
** first, with the key it has in its object, then what a container holds. */
bool read_value(JsonCursor &c, int depth, uint32_t key_at, uint32_t key_len) {
  if (depth > CLI_JSON_DEPTH_LIMIT) return fail(c, "nesting too deep");
  skip_blanks(c);
  if (c.p >= c.end) return fail(c, "unexpected end of text");
  std::vector<CliValue> &values = c.doc->values;
  size_t self = values.size();
  values.push_back(CliValue{CliValue::Null, false, 0, 0, 0, key_at, key_len, (uint32_t)(self + 1)});
  char ch = *c.p;
  if (ch == '{' || ch == '[') {
    values[self].kind = ch == '{' ? CliValue::Object : CliValue::Array;
    c.p++;
    return read_container(c, depth, self);
  }
  /* No other kind adds values, so the reference stays valid. */
  CliValue &value = values[self];
  if (ch == '"') {
    value.kind = CliValue::String;
    return read_string(c, &value.text_at, &value.text_len);
  }
  if (ch == '-' || (ch >= '0' && ch <= '9')) return read_number(c, &value);
  return read_word(c, &value);
}

} // namespace

// Refills doc from scratch, so pointers and views taken from its earlier contents must no longer
// be used. The reason may be null when the caller does not need it.
bool cli_parse_json(std::string_view text, CliJson *doc, std::string *reason) {
  doc->values.clear();
  doc->texts.clear();
  JsonCursor c{text.data(), text.data(), text.data() + text.size(), doc, nullptr, 0};
  /* Offsets are 32 bits wide; no response comes near. */
  bool ok = text.size() < UINT32_MAX ? read_value(c, 0, 0, 0) : fail(c, "text too long");
  if (!ok) {
    if (reason) *reason = std::string(c.error) + " at offset " + std::to_string(c.error_at);
    // A partly read tree is dropped for a single Null, so values[0] can be read even after a
    // failure.
    doc->values.clear();
    doc->values.push_back(CliValue{CliValue::Null, false, 0, 0, 0, 0, 0, 1});
  }
  return ok;
}

// The view borrows from doc and lasts until doc is parsed into again or destroyed. Values other
// than strings give an empty view.
std::string_view cli_text(const CliJson &doc, const CliValue &value) {
  return std::string_view(doc.texts.data() + value.text_at, value.text_len);
}

std::string_view cli_key(const CliJson &doc, const CliValue &member) {
  return std::string_view(doc.texts.data() + member.key_at, member.key_len);
}

// Steps over direct children only: a null after gives the first, and otherwise the end of after
// skips all that it holds. The container must be an element of doc.values, not a copy, because its
// index is worked out from its address.
const CliValue *cli_next(const CliJson &doc, const CliValue &container, const CliValue *after) {
  if (container.kind != CliValue::Object && container.kind != CliValue::Array) return nullptr;
  size_t at = after ? after->end : (size_t)(&container - doc.values.data()) + 1;
  return at < container.end ? &doc.values[at] : nullptr;
}

// With duplicate keys the first one wins.
const CliValue *cli_get(const CliJson &doc, const CliValue &object, std::string_view key) {
  if (object.kind != CliValue::Object) return nullptr;
  for (const CliValue *m = cli_next(doc, object, nullptr); m; m = cli_next(doc, object, m))
    if (cli_key(doc, *m) == key) return m;
  return nullptr;
}

// A member of the wrong kind is treated like an absent one, so callers need a single null test.
const CliValue *cli_member(const CliJson &doc, const CliValue &object, std::string_view key,
                           CliValue::Kind kind) {
  const CliValue *value = cli_get(doc, object, key);
  return value && value->kind == kind ? value : nullptr;
}

void cli_append_json(const CliJson &doc, const CliValue &value, std::string *out) {
  switch (value.kind) {
  case CliValue::Null:
    *out += "null";
    return;
  case CliValue::Bool:
    *out += value.flag ? "true" : "false";
    return;
  case CliValue::Int: {
    char digits[24];
    int n = snprintf(digits, sizeof digits, "%lld", (long long)value.integer);
    out->append(digits, (size_t)n);
    return;
  }
  case CliValue::String:
    cli_append_text(out, cli_text(doc, value));
    return;
  case CliValue::Object:
  case CliValue::Array: {
    bool object = value.kind == CliValue::Object;
    out->push_back(object ? '{' : '[');
    for (const CliValue *m = cli_next(doc, value, nullptr); m; m = cli_next(doc, value, m)) {
      if (m != &value + 1) out->push_back(',');
      if (object) {
        cli_append_text(out, cli_key(doc, *m));
        out->push_back(':');
      }
      cli_append_json(doc, *m, out);
    }
    out->push_back(object ? '}' : ']');
    return;
  }
  }
}

/* The length of the UTF-8 sequence at p (1 to 4), or 0 when the bytes there are none: a
** stray continuation byte, an overlong form, a surrogate, a code point above 0x10FFFF, or a
** sequence cut short. */
static size_t utf8_sequence(const unsigned char *p, size_t left) {
  unsigned char b = p[0];
  size_t length;
  unsigned char low = 0x80, high = 0xBF; /* the range of the second byte */
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF)
    length = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    length = 3;
  else if (b >= 0xF0 && b <= 0xF4)
    length = 4;
  else
    return 0;
  if (b == 0xE0) low = 0xA0;
  if (b == 0xED) high = 0x9F;
  if (b == 0xF0) low = 0x90;
  if (b == 0xF4) high = 0x8F;
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (size_t k = 2; k < length; k++)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return length;
}

/* Appends text as a JSON string: quote and backslash escaped, and every byte outside the runs
** that stand as they are written as \u00XX. With utf8 a run is made of valid UTF-8 sequences;
** without, of the bytes from 0x20 to 0x7e. */
static void append_string(std::string *out, std::string_view text, bool utf8) {
  out->push_back('"');
  const unsigned char *p = (const unsigned char *)text.data(), *end = p + text.size();
  while (p < end) {
    const unsigned char *run = p;
    for (size_t n; p < end && *p != '"' && *p != '\\' && *p >= 0x20; p += n) {
      n = utf8 ? utf8_sequence(p, (size_t)(end - p)) : *p < 0x7f;
      if (n == 0) break;
    }
    out->append((const char *)run, (size_t)(p - run));
    if (p >= end) break;
    unsigned char ch = *p++;
    if (ch == '"' || ch == '\\') {
      out->push_back('\\');
      out->push_back((char)ch);
    } else {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", ch);
      out->append(esc, 6);
    }
  }
  out->push_back('"');
}

void cli_append_quoted(std::string *out, std::string_view text) {
  append_string(out, text, false);
}

void cli_append_text(std::string *out, std::string_view text) {
  append_string(out, text, true);
}

std::string cli_quote(std::string_view text) {
  std::string q;
  cli_append_quoted(&q, text);
  return q;
}

// A top-level error of any kind counts as a failure, but an error inside result does so only when
// its fatal member is true. An empty response does not parse and so fails too.
int cli_response_status(std::string_view response) {
  static CliJson doc;
  if (!cli_parse_json(response, &doc, nullptr) || doc.values[0].kind != CliValue::Object)
    return CLI_ANSWERED_ERROR;
  const CliValue &root = doc.values[0];
  if (cli_get(doc, root, "error")) return CLI_ANSWERED_ERROR;
  const CliValue *result = cli_get(doc, root, "result");
  const CliValue *error = result ? cli_get(doc, *result, "error") : nullptr;
  const CliValue *fatal = error ? cli_get(doc, *error, "fatal") : nullptr;
  return fatal && fatal->kind == CliValue::Bool && fatal->flag ? CLI_ANSWERED_ERROR : CLI_OK;
}

std::string_view cli_call(const CliLibrary &lib, std::string_view method, std::string_view params_json) {
  static std::atomic<int64_t> next_id{1};
  static thread_local std::string request; /* kept, so its room is reused */
  request.assign("{\"jsonrpc\":\"2.0\",\"method\":");
  cli_append_quoted(&request, method);
  request += ",\"params\":";
  request += params_json;
  request += ",\"id\":";
  request += std::to_string(next_id++);
  request += '}';
  const char *response = lib.dispatch(request.c_str());
  return response ? std::string_view(response) : std::string_view();
}

// On success result points into doc, so it is lost once doc is reused for another call. A false
// return with code 0 covers an unreadable answer, a result that is not an object, and an error
// without an integer code.
bool cli_call_result(const CliLibrary &lib, std::string_view method, std::string_view params_json,
                     CliJson *doc, const CliValue **result, int64_t *code) {
  if (code) *code = 0;
  *result = nullptr;
  if (!cli_parse_json(cli_call(lib, method, params_json), doc, nullptr)) return false;
  const CliValue &root = doc->values[0];
  // Tested before result, so an answer carrying both counts as failed.
  if (const CliValue *error = cli_member(*doc, root, "error", CliValue::Object)) {
    const CliValue *c = cli_member(*doc, *error, "code", CliValue::Int);
    if (code && c) *code = c->integer;
    return false;
  }
  *result = cli_member(*doc, root, "result", CliValue::Object);
  return *result != nullptr;
}
