/*
** The command-line host's view of the library's texts: a small reader of JSON response
** texts, string quoting, and building and sending one request.
*/
#include <cstdio>
#include <string>

#include "cli.h"

/* Nesting deeper than this is refused; responses nest a few levels. */
static const int CLI_JSON_DEPTH_LIMIT = 200;

const CliValue *CliValue::get(const std::string &key) const {
  for (const auto &m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

struct JsonCursor {
  const std::string &s;
  size_t i;
  std::string error;
};

static void skip_blanks(JsonCursor &c) {
  while (c.i < c.s.size() && (c.s[c.i] == ' ' || c.s[c.i] == '\t' || c.s[c.i] == '\n' || c.s[c.i] == '\r'))
    c.i++;
}

static bool fail(JsonCursor &c, const char *what) {
  if (c.error.empty()) c.error = std::string(what) + " at offset " + std::to_string(c.i);
  return false;
}

static int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

static bool read_string(JsonCursor &c, std::string *out) {
  c.i++; /* the opening quote */
  while (c.i < c.s.size()) {
    char ch = c.s[c.i++];
    if (ch == '"') return true;
    if (ch != '\\') {
      out->push_back(ch);
      continue;
    }
    if (c.i >= c.s.size()) break;
    char e = c.s[c.i++];
    switch (e) {
    case 'b':
      out->push_back('\b');
      break;
    case 'f':
      out->push_back('\f');
      break;
    case 'n':
      out->push_back('\n');
      break;
    case 'r':
      out->push_back('\r');
      break;
    case 't':
      out->push_back('\t');
      break;
    case 'u': {
      /* The library writes \u00XX for single bytes; wider code points are kept as '?'. */
      if (c.i + 4 > c.s.size()) return fail(c, "short \\u escape");
      unsigned v = 0;
      for (int k = 0; k < 4; k++) {
        int h = hex_value(c.s[c.i + k]);
        if (h < 0) return fail(c, "bad \\u escape");
        v = v * 16 + (unsigned)h;
      }
      c.i += 4;
      out->push_back(v < 256 ? (char)v : '?');
      break;
    }
    default:
      out->push_back(e);
      break;
    }
  }
  return fail(c, "unterminated string");
}

static bool read_value(JsonCursor &c, CliValue *out, int depth) {
  if (depth > CLI_JSON_DEPTH_LIMIT) return fail(c, "nesting too deep");
  skip_blanks(c);
  if (c.i >= c.s.size()) return fail(c, "unexpected end of text");
  char ch = c.s[c.i];
  if (ch == '{' || ch == '[') {
    bool object = ch == '{';
    out->kind = object ? CliValue::Object : CliValue::Array;
    c.i++;
    skip_blanks(c);
    if (c.i < c.s.size() && c.s[c.i] == (object ? '}' : ']')) {
      c.i++;
      return true;
    }
    for (;;) {
      skip_blanks(c);
      CliValue v;
      if (object) {
        std::string key;
        if (c.i >= c.s.size() || c.s[c.i] != '"') return fail(c, "expected a key");
        if (!read_string(c, &key)) return false;
        skip_blanks(c);
        if (c.i >= c.s.size() || c.s[c.i] != ':') return fail(c, "expected ':'");
        c.i++;
        if (!read_value(c, &v, depth + 1)) return false;
        out->members.emplace_back(std::move(key), std::move(v));
      } else {
        if (!read_value(c, &v, depth + 1)) return false;
        out->elements.push_back(std::move(v));
      }
      skip_blanks(c);
      if (c.i >= c.s.size()) return fail(c, "unexpected end of text");
      if (c.s[c.i] == ',') {
        c.i++;
        continue;
      }
      if (c.s[c.i] == (object ? '}' : ']')) {
        c.i++;
        return true;
      }
      return fail(c, "expected ',' or a closing bracket");
    }
  }
  if (ch == '"') {
    out->kind = CliValue::String;
    return read_string(c, &out->text);
  }
  if (ch == '-' || (ch >= '0' && ch <= '9')) {
    out->kind = CliValue::Int;
    bool negative = ch == '-';
    if (negative) c.i++;
    uint64_t v = 0;
    size_t start = c.i;
    while (c.i < c.s.size() && c.s[c.i] >= '0' && c.s[c.i] <= '9')
      v = v * 10 + (uint64_t)(c.s[c.i++] - '0');
    if (c.i == start) return fail(c, "expected digits");
    out->integer = negative ? (int64_t)(0 - v) : (int64_t)v;
    return true;
  }
  static const struct {
    const char *word;
    CliValue::Kind kind;
    bool flag;
  } words[] = {
      {"true", CliValue::Bool, true}, {"false", CliValue::Bool, false}, {"null", CliValue::Null, false}};
  for (const auto &w : words) {
    size_t n = std::char_traits<char>::length(w.word);
    if (c.s.compare(c.i, n, w.word) == 0) {
      out->kind = w.kind;
      out->flag = w.flag;
      c.i += n;
      return true;
    }
  }
  return fail(c, "unexpected character");
}

bool cli_parse_json(const std::string &text, CliValue *out, std::string *reason) {
  JsonCursor c{text, 0, std::string()};
  *out = CliValue{};
  if (!read_value(c, out, 0)) {
    if (reason) *reason = c.error;
    return false;
  }
  return true;
}

std::string cli_quote(const std::string &text) {
  std::string q = "\"";
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      q.push_back('\\');
      q.push_back((char)ch);
    } else if (ch < 0x20 || ch >= 0x7f) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", ch);
      q += esc;
    } else {
      q.push_back((char)ch);
    }
  }
  return q + "\"";
}

int cli_response_status(const std::string &response) {
  CliValue v;
  if (!cli_parse_json(response, &v, nullptr) || v.kind != CliValue::Object) return CLI_ANSWERED_ERROR;
  if (v.get("error")) return CLI_ANSWERED_ERROR;
  const CliValue *result = v.get("result");
  const CliValue *error = result ? result->get("error") : nullptr;
  const CliValue *fatal = error ? error->get("fatal") : nullptr;
  return fatal && fatal->kind == CliValue::Bool && fatal->flag ? CLI_ANSWERED_ERROR : CLI_OK;
}

std::string cli_call(const CliLibrary &lib, const std::string &method, const std::string &params_json) {
  static int64_t next_id = 1;
  std::string request = "{\"jsonrpc\":\"2.0\",\"method\":" + cli_quote(method) +
                        ",\"params\":" + params_json + ",\"id\":" + std::to_string(next_id++) + "}";
  const char *response = lib.dispatch(request.c_str());
  return response ? std::string(response) : std::string();
}

bool cli_call_result(const CliLibrary &lib, const std::string &method, const std::string &params_json,
                     CliValue *out, int64_t *code) {
  CliValue response;
  if (code) *code = 0;
  if (!cli_parse_json(cli_call(lib, method, params_json), &response, nullptr)) return false;
  if (const CliValue *error = cli_member(response, "error", CliValue::Object)) {
    const CliValue *c = cli_member(*error, "code", CliValue::Int);
    if (code && c) *code = c->integer;
    return false;
  }
  const CliValue *result = cli_member(response, "result", CliValue::Object);
  if (!result) return false;
  *out = *result;
  return true;
}

const CliValue *cli_member(const CliValue &object, const char *key, CliValue::Kind kind) {
  const CliValue *value = object.get(key);
  return value && value->kind == kind ? value : nullptr;
}
