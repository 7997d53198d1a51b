/*
** Formatted output: gen_vformat walks a format and hands every produced character to one
** output function; the bounded, unbounded, allocated and stream front ends only supply that
** function. Floating point uses the engine's own 17-significant-digit decimal generator.
*/
#include "support/format.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "support/memory.h"
#include "support/messages.h"
#include "support/rows.h"

namespace {

constexpr int32_t NO_PRECISION = -32000; /* stands for "no precision given" */

enum FormatLength { LEN_NONE, LEN_CHAR, LEN_SHORT, LEN_LONG, LEN_64 };

enum ConversionKind {
  CONV_SIGNED,
  CONV_UNSIGNED,
  CONV_CHAR,
  CONV_STRING,
  CONV_POINTER,
  CONV_COUNT,
  CONV_FLOAT_HEX,
  CONV_FLOAT_EXP,
  CONV_FLOAT_FIXED,
  CONV_FLOAT_GENERAL,
  CONV_LITERAL /* any other character: printed as a one-character field */
};

/* One conversion's settings, rebuilt for every "%". */
struct FormatSpec {
  int32_t width;       /* 0 when none */
  int32_t precision;   /* NO_PRECISION when none */
  bool left;           /* "-" */
  bool zero;           /* "0" */
  bool alternate;      /* "#" */
  char sign;           /* '+', ' ' or 0 */
  FormatLength length; /* as read, LEN_NONE when absent */
  bool upper;          /* the conversion character was written in upper case */
};

/* Length modifiers, tried in order, so "I64" and the doubled letters come before their prefixes.
** "l" alone keeps integers at 32 bits, as on the platform the formats were written for. */
struct LengthRow {
  const char *text;
  size_t size;
  FormatLength length;
};
// clang-format off
constexpr LengthRow length_rows[] = {
  /* text   size  length */
  {"I64",   3,    LEN_64},
  {"ll",    2,    LEN_64},
  {"hh",    2,    LEN_CHAR},
  {"l",     1,    LEN_LONG},
  {"L",     1,    LEN_64},
  {"j",     1,    LEN_64},
  {"z",     1,    LEN_64},
  {"t",     1,    LEN_64},
  {"I",     1,    LEN_64},
  {"h",     1,    LEN_SHORT},
};
// clang-format on
static_assert(rows_all_reachable(length_rows,
                                 [](const LengthRow &earlier, const LengthRow &later) {
                                   return text_begins_with(later.text, earlier.text);
                                 }),
              "no length modifier is taken for an earlier one that begins it");

/* Conversion characters, matched ignoring case and searched in order: the library's own
** formats use s, d, x and c, so they come first. */
struct ConversionRow {
  char letter;
  ConversionKind kind;
  unsigned base; /* digit base of integer conversions */
};
// clang-format off
constexpr ConversionRow conversion_rows[] = {
  /* letter  kind                 base */
  {'s',      CONV_STRING,         0},
  {'d',      CONV_SIGNED,         10},
  {'x',      CONV_UNSIGNED,       16},
  {'c',      CONV_CHAR,           0},
  {'i',      CONV_SIGNED,         10},
  {'u',      CONV_UNSIGNED,       10},
  {'o',      CONV_UNSIGNED,       8},
  {'p',      CONV_POINTER,        16},
  {'n',      CONV_COUNT,          0},
  {'f',      CONV_FLOAT_FIXED,    10},
  {'e',      CONV_FLOAT_EXP,      10},
  {'g',      CONV_FLOAT_GENERAL,  10},
  {'a',      CONV_FLOAT_HEX,      16},
};
// clang-format on
static_assert(rows_keys_distinct(conversion_rows, [](const ConversionRow &row) { return row.letter; }),
              "every conversion character is in the table once");

const char lower_digits[] = "0123456789abcdef";
const char upper_digits[] = "0123456789ABCDEF";

/* The destination of one formatting run. A failure is sticky: once set, every later output
** call returns at once, and the run ends through the one failure exit of gen_vformat. */
struct Output {
  void *state;    /* handed to put */
  GenPutChar put; /* null: count only */
  int count;      /* characters produced so far */
  bool failed;    /* a count would pass INT_MAX, or a wide text had no multibyte form */
};

/* Checks before the count moves, so a text longer than INT_MAX fails instead of wrapping. */
bool out_reserve(Output *out, int64_t n) {
  if (out->failed) return false;
  if (n < 0 || n > (int64_t)INT_MAX - out->count) {
    out->failed = true;
    return false;
  }
  return true;
}

void out_chars(Output *out, const char *text, int64_t n) {
  if (n <= 0 || !out_reserve(out, n)) return;
  if (out->put)
    for (int64_t i = 0; i < n; i++)
      out->put((unsigned char)text[i], out->state);
  out->count += (int)n;
}

void out_char(Output *out, char ch) {
  out_chars(out, &ch, 1);
}

/* n copies of ch; only counted when there is no output function, so huge widths cost nothing. */
void out_repeat(Output *out, char ch, int64_t n) {
  if (n <= 0 || !out_reserve(out, n)) return;
  if (out->put)
    for (int64_t i = 0; i < n; i++)
      out->put((unsigned char)ch, out->state);
  out->count += (int)n;
}

/* Blanks (or zeros) that widen a field of length to the width. */
void out_pad(Output *out, char ch, int64_t width, int64_t length) {
  if (length < width) out_repeat(out, ch, width - length);
}

/* The characters of a field around its body: leading padding (blanks, or zeros after the
** prefix), and trailing blanks for a left-justified field. */
void field_begin(Output *out, const FormatSpec *conv, int64_t length, const char *prefix, int64_t prefix_size,
                 bool zero_pad) {
  out_reserve(out, length > conv->width ? length : conv->width);
  if (!conv->left && !zero_pad) out_pad(out, ' ', conv->width, length);
  out_chars(out, prefix, prefix_size);
  if (!conv->left && zero_pad) out_pad(out, '0', conv->width, length);
}

void field_end(Output *out, const FormatSpec *conv, int64_t length) {
  if (conv->left) out_pad(out, ' ', conv->width, length);
}

/* A field of bytes taken as they are (c, s, infinity and NaN): "0" does not apply. */
void format_text(Output *out, const FormatSpec *conv, const char *text, int64_t size) {
  field_begin(out, conv, size, nullptr, 0, false);
  out_chars(out, text, size);
  field_end(out, conv, size);
}

/* Integer field: sign, "0x" prefix, zeros up to the precision (or the width with "0"), digits. */
void format_integer(Output *out, const FormatSpec *conv, uint64_t magnitude, char sign, unsigned base) {
  char digits[24];
  char *end = digits + sizeof digits;
  char *first = end;
  const char *digit_set = conv->upper ? upper_digits : lower_digits;
  for (uint64_t v = magnitude; v != 0; v /= base)
    *--first = digit_set[v % base];
  int64_t digit_count = end - first;

  char prefix[3];
  int64_t prefix_size = 0;
  if (sign) prefix[prefix_size++] = sign;
  if (conv->alternate && base == 16 && magnitude != 0) {
    prefix[prefix_size++] = '0';
    prefix[prefix_size++] = conv->upper ? 'X' : 'x';
  }
  int64_t minimum = conv->precision >= 0 ? conv->precision : 1;
  int64_t zeros = minimum > digit_count ? minimum - digit_count : 0;
  /* Octal's alternate form makes the first digit a zero, so octal 0 still shows "0". */
  if (conv->alternate && base == 8 && zeros == 0) zeros = 1;

  int64_t length = prefix_size + zeros + digit_count;
  bool zero_pad = conv->zero && conv->precision < 0;
  field_begin(out, conv, length, prefix, prefix_size, zero_pad);
  out_repeat(out, '0', zeros);
  out_chars(out, first, digit_count);
  field_end(out, conv, length);
}

/* ---- Wide characters: converted through the current locale's multibyte form ---- */

/* Bytes of the multibyte form of text, whole characters only and at most limit bytes (negative:
** no limit); -1 when a character has no multibyte form. */
int64_t wide_text_size(const wchar_t *text, int64_t limit) {
  mbstate_t state;
  memset(&state, 0, sizeof state);
  char bytes[MB_LEN_MAX];
  int64_t total = 0;
  for (; *text; text++) {
    if (limit >= 0 && total >= limit) break;
    size_t n = wcrtomb(bytes, *text, &state);
    if (n == (size_t)-1) return -1;
    if (limit >= 0 && (int64_t)n > limit - total) break;
    total += (int64_t)n;
  }
  return total;
}

/* Writes the first size bytes of the multibyte form measured by wide_text_size. */
void out_wide_text(Output *out, const wchar_t *text, int64_t size) {
  mbstate_t state;
  memset(&state, 0, sizeof state);
  char bytes[MB_LEN_MAX];
  for (int64_t done = 0; done < size && *text; text++) {
    size_t n = wcrtomb(bytes, *text, &state);
    if (n == (size_t)-1 || (int64_t)n > size - done) break;
    out_chars(out, bytes, (int64_t)n);
    done += (int64_t)n;
  }
}

void format_wide_text(Output *out, const FormatSpec *conv, const wchar_t *text) {
  if (!text) {
    format_text(out, conv, "(null)", conv->precision >= 0 && conv->precision < 6 ? conv->precision : 6);
    return;
  }
  int64_t size = wide_text_size(text, conv->precision);
  if (size < 0) {
    out->failed = true;
    return;
  }
  field_begin(out, conv, size, nullptr, 0, false);
  out_wide_text(out, text, size);
  field_end(out, conv, size);
}

void format_wide_char(Output *out, const FormatSpec *conv, wchar_t ch) {
  mbstate_t state;
  memset(&state, 0, sizeof state);
  char bytes[MB_LEN_MAX];
  size_t n = wcrtomb(bytes, ch, &state);
  if (n == (size_t)-1) {
    out->failed = true;
    return;
  }
  format_text(out, conv, bytes, (int64_t)n);
}

/* ---- Decimal digit generator ----
** The magnitude is scaled by powers of ten into [1, 10^8) and read eight digits at a time. The
** scaling runs in double-double arithmetic (about 32 significant digits), so the 18 digits kept
** are those of the exact value except within 10^-30 of a digit boundary; short exact values
** such as 0.5 or 1e20 scale by exact divisions and stay exact. */

struct DoubleDouble {
  double hi;
  double lo; /* |lo| is at most half an ulp of hi */
};

DoubleDouble dd_two_sum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble dd_quick_sum(double a, double b) { /* |a| >= |b| */
  double s = a + b;
  return {s, b - (s - a)};
}

/* Splits a into two halves of 26 bits each. */
void dd_split(double a, double *hi, double *lo) {
  double t = 134217729.0 * a; /* 2^27 + 1 */
  *hi = t - (t - a);
  *lo = a - *hi;
}

/* The exact product as a double-double. A factor near the top of the range is scaled by an
** exact power of two first, so neither the split nor its halves can overflow. */
DoubleDouble dd_two_prod(double a, double b) {
  if (a > 0x1p995 || a < -0x1p995) {
    DoubleDouble scaled = dd_two_prod(a * 0x1p-28, b);
    return {scaled.hi * 0x1p28, scaled.lo * 0x1p28};
  }
  double p = a * b;
  double ah, al, bh, bl;
  dd_split(a, &ah, &al);
  dd_split(b, &bh, &bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = dd_two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return dd_quick_sum(p.hi, p.lo);
}

DoubleDouble dd_mul_d(DoubleDouble a, double b) {
  DoubleDouble p = dd_two_prod(a.hi, b);
  p.lo += a.lo * b;
  return dd_quick_sum(p.hi, p.lo);
}

/* Division by an exact double: exact whenever the quotient is a double-double. */
DoubleDouble dd_div_d(DoubleDouble a, double b) {
  double q1 = a.hi / b;
  DoubleDouble p = dd_two_prod(q1, b);
  DoubleDouble s = dd_two_sum(a.hi, -p.hi);
  s.lo -= p.lo;
  s.lo += a.lo;
  double q2 = (s.hi + s.lo) / b;
  return dd_quick_sum(q1, q2);
}

/* 10^100 and 10^-100 to 106 bits; no double beyond them has a short decimal form, so their
** rounding never shows in the 17 digits. */
constexpr DoubleDouble TEN_TO_100 = {0x1.249ad2594c37dp+332, -0x1.4f4d87b3b31f4p+276};
constexpr DoubleDouble TEN_TO_MINUS_100 = {0x1.bff2ee48e0530p-333, -0x1.42a68781d46c4p-388};

constexpr int SIGNIFICANT_DIGITS = 17;              /* digits that print; every later one prints as "0" */
constexpr int KEPT_DIGITS = SIGNIFICANT_DIGITS + 1; /* one more decides the rounding */
constexpr int EXPONENT_LIMIT = 20000;               /* scaling gives up here, so the loops always end */

struct DecimalDigits {
  unsigned char digit[KEPT_DIGITS]; /* significant digits, values 0 to 9 */
  int shown;                        /* digits that print; every later one prints as 0 */
  int exponent;                     /* power of ten of digit[0] */
};

/* The first 18 significant digits of magnitude (positive and finite, or 0: no digits). */
void decimal_digits(double magnitude, DecimalDigits *d) {
  memset(d, 0, sizeof *d);
  if (magnitude == 0) return;
  DoubleDouble x = {magnitude, 0};
  int scale = 0;
  while (x.hi >= 1e100 && scale < EXPONENT_LIMIT) {
    x = dd_mul(x, TEN_TO_MINUS_100);
    scale += 100;
  }
  while (x.hi < 1e-100 && scale > -EXPONENT_LIMIT) {
    x = dd_mul(x, TEN_TO_100);
    scale -= 100;
  }
  while (x.hi >= 1e10) {
    x = dd_div_d(x, 1e10);
    scale += 10;
  }
  while (x.hi >= 1e8) {
    x = dd_div_d(x, 10);
    scale += 1;
  }
  while (x.hi < 1) {
    bool far = x.hi < 1e-10;
    x = dd_mul_d(x, far ? 1e10 : 10);
    scale -= far ? 10 : 1;
  }

  /* Four groups of eight give at least 25 digits after the leading group's own. */
  unsigned char all[32];
  int count = 0;
  int exponent = scale;
  for (int group = 0; group < 4; group++) {
    double whole = (double)(int64_t)x.hi;
    if (whole == x.hi && x.lo < 0) whole -= 1; /* just below an integer */
    DoubleDouble rest = dd_two_sum(x.hi - whole, x.lo);
    uint32_t value = (uint32_t)whole;
    if (group == 0) {
      unsigned char own[8];
      int n = 0;
      do {
        own[n++] = (unsigned char)(value % 10);
        value /= 10;
      } while (value != 0);
      for (int i = n - 1; i >= 0; i--)
        all[count++] = own[i];
      exponent += n - 1;
    } else {
      for (int i = 7; i >= 0; i--) {
        all[count + i] = (unsigned char)(value % 10);
        value /= 10;
      }
      count += 8;
    }
    x = dd_mul_d(rest, 1e8);
  }
  int first = 0;
  while (first < count - KEPT_DIGITS && all[first] == 0) {
    first++;
    exponent--;
  }
  memcpy(d->digit, all + first, KEPT_DIGITS);
  d->shown = SIGNIFICANT_DIGITS;
  d->exponent = exponent;
}

/* Rounds to the first n significant digits (n above 17 rounds at the 17th; n at or below 0
** rounds everything away): a following digit of 5 or more rounds up, carrying as far as
** needed, and a carry out of the first digit makes it 1 with the exponent one higher. */
void round_digits(DecimalDigits *d, int64_t n) {
  if (n < 0) {
    memset(d->digit, 0, sizeof d->digit);
    d->shown = 0;
    return;
  }
  int at = n > SIGNIFICANT_DIGITS ? SIGNIFICANT_DIGITS : (int)n;
  bool up = d->digit[at] >= 5;
  for (int i = at; i < KEPT_DIGITS; i++)
    d->digit[i] = 0;
  d->shown = at;
  if (!up) return;
  int i = at - 1;
  while (i >= 0 && d->digit[i] == 9)
    d->digit[i--] = 0;
  if (i >= 0) {
    d->digit[i]++;
    return;
  }
  d->digit[0] = 1;
  d->exponent++;
  if (d->shown == 0) d->shown = 1;
}

/* Writes the digits at indexes [first, first + n) of d: zeros before the first significant
** digit and after the last shown one. */
void out_digits(Output *out, const DecimalDigits *d, int64_t first, int64_t n) {
  if (n <= 0) return;
  int64_t end = first + n;
  if (first < 0) {
    int64_t leading = end < 0 ? n : -first;
    out_repeat(out, '0', leading);
    first += leading;
  }
  for (; first < end && first < d->shown; first++)
    out_char(out, (char)('0' + d->digit[first]));
  out_repeat(out, '0', end - first);
}

/* Index of the last nonzero shown digit, -1 when there is none. */
int last_nonzero_digit(const DecimalDigits *d) {
  int i = d->shown - 1;
  while (i >= 0 && d->digit[i] == 0)
    i--;
  return i;
}

/* The locale's decimal-point text; "." when the locale gives none. */
const char *decimal_point(size_t *size) {
  const struct lconv *conventions = localeconv();
  const char *point = conventions ? conventions->decimal_point : nullptr;
  if (!point || !*point) point = ".";
  *size = strlen(point);
  return point;
}

/* Decimal digits of the exponent's magnitude, filled from the end of digits; gives their count. */
int exponent_digits(int64_t exponent, char *digits, int space) {
  int n = 0;
  uint64_t v = (uint64_t)(exponent < 0 ? -exponent : exponent);
  do {
    digits[space - 1 - n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < space);
  return n;
}

/* Fixed notation of rounded digits: the integer digits, the point, fraction digits. */
void emit_fixed(Output *out, const FormatSpec *conv, const DecimalDigits *d, int64_t fraction, char sign) {
  size_t point_size;
  const char *point = decimal_point(&point_size);
  bool with_point = fraction > 0 || conv->alternate;
  int64_t integer_digits = d->exponent >= 0 ? (int64_t)d->exponent + 1 : 1;
  int64_t length = (sign ? 1 : 0) + integer_digits + (with_point ? (int64_t)point_size : 0) + fraction;
  field_begin(out, conv, length, &sign, sign ? 1 : 0, conv->zero);
  if (d->exponent >= 0)
    out_digits(out, d, 0, integer_digits);
  else
    out_char(out, '0');
  if (with_point) out_chars(out, point, (int64_t)point_size);
  /* The first fraction digit is worth 10^-1: its index is exponent + 1. */
  out_digits(out, d, (int64_t)d->exponent + 1, fraction);
  field_end(out, conv, length);
}

/* Exponent notation of rounded digits: one digit, the point, fraction digits, e, sign, exponent. */
void emit_exponent(Output *out, const FormatSpec *conv, const DecimalDigits *d, int64_t fraction, char sign) {
  size_t point_size;
  const char *point = decimal_point(&point_size);
  bool with_point = fraction > 0 || conv->alternate;
  char exponent[8];
  int exponent_size = exponent_digits(d->exponent, exponent, (int)sizeof exponent);
  if (exponent_size < 2) exponent[sizeof exponent - ++exponent_size] = '0';
  const char *exponent_text = exponent + sizeof exponent - exponent_size;
  int64_t length = (sign ? 1 : 0) + 1 + (with_point ? (int64_t)point_size : 0) + fraction + 2 + exponent_size;
  field_begin(out, conv, length, &sign, sign ? 1 : 0, conv->zero);
  out_digits(out, d, 0, 1);
  if (with_point) out_chars(out, point, (int64_t)point_size);
  out_digits(out, d, 1, fraction);
  out_char(out, conv->upper ? 'E' : 'e');
  out_char(out, d->exponent < 0 ? '-' : '+');
  out_chars(out, exponent_text, exponent_size);
  field_end(out, conv, length);
}

void format_decimal_float(Output *out, const FormatSpec *conv, ConversionKind kind, double magnitude,
                          char sign) {
  DecimalDigits d;
  decimal_digits(magnitude, &d);
  int64_t precision = conv->precision >= 0 ? conv->precision : 6;
  if (kind == CONV_FLOAT_EXP) {
    round_digits(&d, precision + 1);
    emit_exponent(out, conv, &d, precision, sign);
  } else if (kind == CONV_FLOAT_FIXED) {
    round_digits(&d, (int64_t)d.exponent + 1 + precision);
    emit_fixed(out, conv, &d, precision, sign);
  } else {
    if (precision == 0) precision = 1;
    round_digits(&d, precision);
    int64_t x = d.exponent;
    int last = last_nonzero_digit(&d);
    if (x >= -4 && x < precision) {
      int64_t fraction = precision - 1 - x;
      if (!conv->alternate && fraction > (int64_t)last - x) fraction = last - x > 0 ? last - x : 0;
      emit_fixed(out, conv, &d, fraction, sign);
    } else {
      int64_t fraction = precision - 1;
      if (!conv->alternate && fraction > last) fraction = last > 0 ? last : 0;
      emit_exponent(out, conv, &d, fraction, sign);
    }
  }
}

/* Hexadecimal floating point: 0x, the leading digit, up to 13 fraction digits, p and the binary
** exponent. A precision below 13 rounds the fraction (half up); none drops trailing zeros. */
void format_hex_float(Output *out, const FormatSpec *conv, uint64_t bits, char sign) {
  uint64_t fraction = bits & ((UINT64_C(1) << 52) - 1);
  int biased = (int)((bits >> 52) & 0x7ff);
  int lead = biased != 0 ? 1 : 0;
  int exponent = biased != 0 ? biased - 1023 : (fraction != 0 ? -1022 : 0);
  int shown = 13;
  int64_t extra_zeros = 0;
  if (conv->precision >= 0 && conv->precision < 13) {
    shown = conv->precision;
    int dropped = 4 * (13 - shown);
    uint64_t rest = fraction & ((UINT64_C(1) << dropped) - 1);
    fraction >>= dropped;
    if (rest >= UINT64_C(1) << (dropped - 1)) {
      fraction++;
      if (fraction >> (4 * shown)) { /* the carry runs into the leading digit */
        fraction &= (UINT64_C(1) << (4 * shown)) - 1;
        lead++;
      }
    }
  } else if (conv->precision >= 0) {
    extra_zeros = conv->precision - 13;
  } else {
    while (shown > 0 && (fraction & 0xf) == 0) {
      fraction >>= 4;
      shown--;
    }
  }
  const char *digit_set = conv->upper ? upper_digits : lower_digits;
  char digits[16];
  for (int i = 0; i < shown; i++)
    digits[i] = digit_set[(fraction >> (4 * (shown - 1 - i))) & 0xf];
  size_t point_size;
  const char *point = decimal_point(&point_size);
  bool with_point = shown > 0 || extra_zeros > 0 || conv->alternate;
  char exponent_text[8];
  int exponent_size = exponent_digits(exponent, exponent_text, (int)sizeof exponent_text);

  char prefix[3];
  int64_t prefix_size = 0;
  if (sign) prefix[prefix_size++] = sign;
  prefix[prefix_size++] = '0';
  prefix[prefix_size++] = conv->upper ? 'X' : 'x';
  int64_t length =
      prefix_size + 1 + (with_point ? (int64_t)point_size : 0) + shown + extra_zeros + 2 + exponent_size;
  field_begin(out, conv, length, prefix, prefix_size, conv->zero);
  out_char(out, digit_set[lead]);
  if (with_point) out_chars(out, point, (int64_t)point_size);
  out_chars(out, digits, shown);
  out_repeat(out, '0', extra_zeros);
  out_char(out, conv->upper ? 'P' : 'p');
  out_char(out, exponent < 0 ? '-' : '+');
  out_chars(out, exponent_text + sizeof exponent_text - exponent_size, exponent_size);
  field_end(out, conv, length);
}

/* Every floating conversion: infinity and NaN as texts, the rest by kind. */
void format_float(Output *out, const FormatSpec *conv, ConversionKind kind, double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  bool negative = (bits >> 63) != 0;
  bits &= ~(UINT64_C(1) << 63);
  bool not_finite = ((bits >> 52) & 0x7ff) == 0x7ff;
  bool is_nan = not_finite && (bits & ((UINT64_C(1) << 52) - 1)) != 0;
  char sign = negative && !is_nan ? '-' : conv->sign;
  if (not_finite) {
    char text[4];
    int size = 0;
    if (sign) text[size++] = sign;
    memcpy(text + size, is_nan ? (conv->upper ? "NAN" : "nan") : (conv->upper ? "INF" : "inf"), 3);
    format_text(out, conv, text, size + 3);
    return;
  }
  double magnitude;
  memcpy(&magnitude, &bits, sizeof magnitude);
  if (kind == CONV_FLOAT_HEX)
    format_hex_float(out, conv, bits, sign);
  else
    format_decimal_float(out, conv, kind, magnitude, sign);
}

/* ---- The format walk ---- */

/* A run of decimal digits as a width or precision; false when it passes INT_MAX. */
bool read_number(const char **f, int32_t *value) {
  int64_t v = 0;
  for (; **f >= '0' && **f <= '9'; (*f)++) {
    v = v * 10 + (**f - '0');
    if (v > INT_MAX) return false;
  }
  *value = (int32_t)v;
  return true;
}

/* Reads flags, width, precision and length after a "%"; false when a width passes INT_MAX.
** Leaves *f on the conversion character. */
bool read_spec(const char **f, va_list *ap, FormatSpec *conv) {
  memset(conv, 0, sizeof *conv);
  conv->precision = NO_PRECISION;
  for (;; (*f)++) {
    char ch = **f;
    if (ch == '-')
      conv->left = true;
    else if (ch == '+')
      conv->sign = '+';
    else if (ch == ' ') {
      if (conv->sign != '+') conv->sign = ' ';
    } else if (ch == '0')
      conv->zero = true;
    else if (ch == '#')
      conv->alternate = true;
    else
      break;
  }
  if (**f == '*') {
    (*f)++;
    int width = va_arg(*ap, int);
    if (width < 0) {
      if (width == INT_MIN) return false;
      conv->left = true;
      width = -width;
    }
    conv->width = width;
  } else if (!read_number(f, &conv->width)) {
    return false;
  }
  if (**f == '.') {
    (*f)++;
    if (**f == '*') {
      (*f)++;
      int precision = va_arg(*ap, int);
      conv->precision = precision < 0 ? NO_PRECISION : precision;
    } else if (!read_number(f, &conv->precision)) {
      return false;
    }
  }
  while (**f == ' ')
    (*f)++;
  for (const LengthRow &row : length_rows) {
    if (strncmp(*f, row.text, row.size) == 0) {
      conv->length = row.length;
      *f += row.size;
      break;
    }
  }
  return true;
}

const ConversionRow *find_conversion(char ch) {
  char lower = ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch;
  for (const ConversionRow &row : conversion_rows)
    if (row.letter == lower) return &row;
  return nullptr;
}

int64_t read_signed(va_list *ap, FormatLength length) {
  if (length == LEN_64) return va_arg(*ap, int64_t);
  int value = va_arg(*ap, int);
  if (length == LEN_SHORT) return (int16_t)value;
  if (length == LEN_CHAR) return (int8_t)value;
  return value;
}

uint64_t read_unsigned(va_list *ap, FormatLength length) {
  if (length == LEN_64) return va_arg(*ap, uint64_t);
  unsigned value = va_arg(*ap, unsigned);
  if (length == LEN_SHORT) return (uint16_t)value;
  if (length == LEN_CHAR) return (uint8_t)value;
  return value;
}

void store_count(void *target, FormatLength length, int count) {
  if (!target) return; /* nowhere to store: skipped rather than written through null */
  if (length == LEN_CHAR)
    *(signed char *)target = (signed char)count;
  else if (length == LEN_SHORT)
    *(short *)target = (short)count;
  else if (length == LEN_64)
    *(int64_t *)target = count;
  else
    *(int *)target = count;
}

/* One conversion, its arguments read from ap. */
void format_conversion(Output *out, const FormatSpec *conv, const char *at, va_list *ap) {
  const ConversionRow *row = find_conversion(*at);
  ConversionKind kind = row ? row->kind : CONV_LITERAL;
  switch (kind) {
  case CONV_SIGNED: {
    int64_t value = read_signed(ap, conv->length);
    uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    format_integer(out, conv, magnitude, value < 0 ? '-' : conv->sign, row->base);
    break;
  }
  case CONV_UNSIGNED:
    format_integer(out, conv, read_unsigned(ap, conv->length), 0, row->base);
    break;
  case CONV_POINTER: {
    FormatSpec plain = *conv;
    plain.alternate = false; /* pointers print bare digits */
    format_integer(out, &plain, (uint64_t)(uintptr_t)va_arg(*ap, void *), 0, row->base);
    break;
  }
  case CONV_CHAR:
    if (conv->length == LEN_LONG) {
      format_wide_char(out, conv, (wchar_t)va_arg(*ap, int));
    } else {
      char ch = (char)va_arg(*ap, int);
      format_text(out, conv, &ch, 1);
    }
    break;
  case CONV_STRING:
    if (conv->length == LEN_LONG) {
      format_wide_text(out, conv, va_arg(*ap, const wchar_t *));
    } else {
      const char *text = va_arg(*ap, const char *);
      if (!text) text = "(null)";
      int64_t size = 0;
      /* Bounded by the precision: the text need not be terminated within it. */
      while ((conv->precision < 0 || size < conv->precision) && text[size])
        size++;
      format_text(out, conv, text, size);
    }
    break;
  case CONV_COUNT:
    store_count(va_arg(*ap, void *), conv->length, out->count);
    break;
  case CONV_FLOAT_HEX:
  case CONV_FLOAT_EXP:
  case CONV_FLOAT_FIXED:
  case CONV_FLOAT_GENERAL:
    format_float(out, conv, kind, va_arg(*ap, double));
    break;
  case CONV_LITERAL:
    /* Only c and s are exempt from "0": the other one-character fields pad with zeros too. */
    field_begin(out, conv, 1, nullptr, 0, conv->zero && conv->precision < 0);
    out_chars(out, at, 1);
    field_end(out, conv, 1);
    break;
  }
}

} // namespace

int gen_vformat(void *state, GenPutChar put, const char *format, va_list args) {
  Output out = {state, put, 0, false};
  va_list ap;
  va_copy(ap, args);
  const char *f = format ? format : "(null)";
  while (*f && !out.failed) {
    if (*f != '%') {
      const char *run = f;
      while (*f && *f != '%')
        f++;
      out_chars(&out, run, f - run);
      continue;
    }
    f++;
    FormatSpec conv;
    if (!read_spec(&f, &ap, &conv)) {
      out.failed = true;
      break;
    }
    if (!*f) break; /* the format ends inside a conversion: what was produced stands */
    conv.upper = *f >= 'A' && *f <= 'Z';
    format_conversion(&out, &conv, f, &ap);
    f++;
  }
  va_end(ap);
  if (out.failed) return -1;
  return out.count;
}

/* ---- Front ends ---- */

namespace {

struct BoundedBuffer {
  char *buffer;
  size_t size;   /* room including the terminating zero */
  size_t length; /* characters stored */
};

void put_bounded(int ch, void *state) {
  BoundedBuffer *b = (BoundedBuffer *)state;
  if (b->length + 1 < b->size) b->buffer[b->length++] = (char)ch;
}

struct UnboundedBuffer {
  char *buffer;
  size_t length;
};

void put_unbounded(int ch, void *state) {
  UnboundedBuffer *b = (UnboundedBuffer *)state;
  b->buffer[b->length++] = (char)ch;
}

struct StreamOutput {
  FILE *stream;
  int accepted; /* characters the stream took */
};

void put_stream(int ch, void *state) {
  StreamOutput *s = (StreamOutput *)state;
  if (fputc(ch, s->stream) != EOF) s->accepted++;
}

/* The first characters go on the stack; only a longer text needs the heap. */
constexpr size_t COLLECT_FIXED = 1024;

struct Collector {
  char fixed[COLLECT_FIXED];
  size_t fixed_length;
  char *heap; /* the characters beyond the fixed part */
  size_t heap_length;
  size_t heap_capacity;
};

void put_collect(int ch, void *state) {
  Collector *c = (Collector *)state;
  if (c->fixed_length < COLLECT_FIXED) {
    c->fixed[c->fixed_length++] = (char)ch;
    return;
  }
  if (c->heap_length == c->heap_capacity) {
    size_t capacity = 2 * (c->heap_capacity + 1);
    c->heap = (char *)gen_realloc(c->heap, (int64_t)capacity);
    c->heap_capacity = capacity;
  }
  c->heap[c->heap_length++] = (char)ch;
}

} // namespace

/* A null buffer is taken as size 0: the length is still given. */
int gen_vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
  BoundedBuffer b = {buffer, buffer ? size : 0, 0};
  int n = gen_vformat(&b, put_bounded, format, args);
  if (b.size > 0) b.buffer[b.length] = '\0';
  return n;
}

int gen_snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = gen_vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

/* A null buffer only counts. */
int gen_vsprintf(char *buffer, const char *format, va_list args) {
  if (!buffer) return gen_vformat(nullptr, nullptr, format, args);
  UnboundedBuffer b = {buffer, 0};
  int n = gen_vformat(&b, put_unbounded, format, args);
  buffer[b.length] = '\0';
  return n;
}

int gen_sprintf(char *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = gen_vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

int gen_vfprintf(FILE *stream, const char *format, va_list args) {
  if (!stream || !format) return -1;
  StreamOutput s = {stream, 0};
  if (gen_vformat(&s, put_stream, format, args) < 0) return -1;
  return s.accepted;
}

int gen_fprintf(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = gen_vfprintf(stream, format, args);
  va_end(args);
  return n;
}

/* The text is the caller's (gen_free); null for a null format (reported) or a wide text with no
** multibyte form. */
char *gen_vasprintf(const char *format, va_list args) {
  if (!format) {
    gen_error("[%s]: Format was NULL (illegal).", "gen_asprintf");
    return nullptr;
  }
  Collector c;
  c.fixed_length = 0;
  c.heap = nullptr;
  c.heap_length = 0;
  c.heap_capacity = 0;
  int n = gen_vformat(&c, put_collect, format, args);
  char *text = nullptr;
  if (n >= 0) {
    text = (char *)gen_calloc(1, (uint64_t)c.fixed_length + c.heap_length + 1);
    memcpy(text, c.fixed, c.fixed_length);
    if (c.heap_length) memcpy(text + c.fixed_length, c.heap, c.heap_length);
  }
  gen_free(c.heap);
  return text;
}

char *gen_asprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = gen_vasprintf(format, args);
  va_end(args);
  return text;
}
