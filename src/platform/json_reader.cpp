// Strict recursive-descent JSON reader. The descriptions and the positions of
// its faults are part of the program's contract: each fault is reported either
// at the byte just consumed ("error") or at the byte looked at but not consumed
// ("peek error"), and the position is the line (1-based) and the count of
// bytes since the last line feed up to that point.
#include "platform/json_reader.hpp"

#include "platform/quoted_form.hpp"
#include "platform/unicode.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include <fmt/format.h>

namespace gtfs_platform {
namespace {

// Overflow ceiling for the integer significand; digits past it still parse, but the number becomes
// F64.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// Exponent digits stop being accumulated once past this. The std::int64_t accumulator then holds
// at most about 2.1e10, so it cannot overflow.
constexpr std::int32_t kExponentMax = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kHexEscapeDigits = 4;
// High surrogates are 0xD800..0xDBFF and low ones 0xDC00..0xDFFF. A pair gives 0x10000 + ((high -
// 0xD800) << 10 | (low - 0xDC00)).
constexpr unsigned kHighSurrogateFirst = 0xD800;
constexpr unsigned kLowSurrogateFirst = 0xDC00;
constexpr unsigned kLowSurrogateLast = 0xDFFF;
constexpr unsigned kSurrogateBase = 0x10000;
// Raw bytes below this are control characters, refused inside strings.
constexpr unsigned char kFirstNonControl = 0x20;

// Several faults share one text: kEofValue covers running out of input wherever a value, a
// literal's next byte, a fraction digit or an exponent digit is due.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Takes int so that peek()'s -1 at the end is simply not a digit, which ends every digit loop.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// -1 for any byte that is not a hex digit; hex_escape turns it into "invalid escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF): the
// decoder gives U+FFFD of one byte exactly for a byte that starts no valid
// sequence (a U+FFFD written in the text is three bytes long).
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 0;
    if (decode_utf8(s, i, len) == 0xFFFD && len == 1) return false;
    i += len;
  }
  return true;
}

// Thrown inside the reader only; parse_json turns it into its result.
struct Failure {
  // Failure is not derived from std::exception, so only parse_json's and parse_json_object's own
  // handlers catch it.
  JsonError error;
};

// One Reader serves one parse. i_ only moves forward, and every fault unwinds as a Failure that
// ends the parse, so depth_ is never restored on failure.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  JsonValue parse_root() {
    JsonValue v = parse_value();
    end();
    return v;
  }

  // Only the first non-space byte decides. Anything other than '{' goes to not_an_object, which
  // names what it finds.
  JsonValue parse_object_root() {
    const int c = skip_white_space();
    if (c < 0) throw peek_error(kEofValue);
    if (c != '{') throw not_an_object();
    JsonValue v = parse_object();
    end();
    return v;
  }

 private:
  // Next byte without consuming it, or -1 at the end.
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }

  JsonError at(std::string_view description, std::size_t index) const {
    JsonError e;
    e.description = std::string(description);
    e.line = 1;
    for (std::size_t k = 0; k < index; ++k) {
      if (s_[k] == '\n') {
        ++e.line;
        e.column = 0;
      } else {
        ++e.column;
      }
    }
    return e;
  }
  // A fault of the byte just consumed.
  Failure error(std::string_view description) const { return Failure{at(description, i_)}; }
  // A fault of the byte looked at but not consumed.
  Failure peek_error(std::string_view description) const {
    // The looked-at byte counts as if consumed, clamped to the text's end. Example: in "[1 2" the
    // '2' at index 3 is reported at column 4 with "expected `,` or `]`".
    return Failure{at(description, std::min(s_.size(), i_ + 1))};
  }

  // Only the four JSON white-space bytes are skipped. The returned byte is not consumed.
  int skip_white_space() {
    for (;;) {
      const int c = peek();
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++i_;
      } else {
        return c;
      }
    }
  }

  void end() {
    if (skip_white_space() >= 0) throw peek_error(kTrailingCharacters);
  }

  // Literals, '-' and '"' are consumed here before delegating. '[' and '{' are left for
  // parse_array or parse_object, whose enter() must report the recursion limit at the bracket.
  JsonValue parse_value() {
    const int c = skip_white_space();
    switch (c) {
      case -1:
        throw peek_error(kEofValue);
      case 'n':
        ++i_;
        parse_ident("ull");
        return JsonValue{};
      case 't':
        ++i_;
        parse_ident("rue");
        return JsonValue{true};
      case 'f':
        ++i_;
        parse_ident("alse");
        return JsonValue{false};
      case '-':
        ++i_;
        return parse_number(false);
      case '"': {
        ++i_;
        JsonValue v;
        v.data = parse_string();
        return v;
      }
      case '[':
        return parse_array();
      case '{':
        return parse_object();
      default:
        if (is_digit(c)) return parse_number(true);
        throw peek_error(kExpectedValue);
    }
  }

  // Each byte is consumed before it is checked, so a fault points at it: "nul" ends with "EOF
  // while parsing a value", "nulx" gives "expected ident" at column 4.
  void parse_ident(std::string_view rest) {
    for (const char expected : rest) {
      const int c = next();
      if (c < 0) throw error(kEofValue);
      if (c != static_cast<unsigned char>(expected)) throw error(kExpectedIdent);
    }
  }

  void enter() {
    // depth_ rises before the test, so the opener that would make json_max_depth levels is
    // refused, leaving at most 127 nested containers.
    if (++depth_ >= json_max_depth) throw peek_error(kRecursionLimit);
  }

  // Each pass starts at a ']' (end), a ',' (only after an item) or the first item. "[" gives "EOF
  // while parsing a list", "[1," gives "EOF while parsing a value", and "[1,]" gives "trailing
  // comma".
  JsonValue parse_array() {
    enter();
    ++i_;
    JsonArray items;
    bool first = true;
    for (;;) {
      int c = skip_white_space();
      if (c == ']') break;
      if (c == ',' && !first) {
        ++i_;
        c = skip_white_space();
      } else if (c >= 0) {
        // A second item without a comma in between is refused. A leading ',' falls through as the
        // first item and parse_value reports "expected value".
        if (!first) throw peek_error(kExpectedListCommaOrEnd);
        first = false;
      } else {
        throw peek_error(kEofList);
      }
      if (c == ']') throw peek_error(kTrailingComma);
      if (c < 0) throw peek_error(kEofValue);
      items.push_back(parse_value());
    }
    // Consumed only now, so that every fault above points at or before the bracket.
    ++i_;  // the closing bracket seen above
    --depth_;
    JsonValue v;
    v.data = std::move(items);
    return v;
  }

  JsonValue parse_object() {
    enter();
    ++i_;
    JsonObject members;
    bool first = true;
    for (;;) {
      int c = skip_white_space();
      if (c == '}') break;
      if (c == ',' && !first) {
        ++i_;
        c = skip_white_space();
      } else if (c >= 0) {
        if (!first) throw peek_error(kExpectedObjectCommaOrEnd);
        first = false;
      } else {
        throw peek_error(kEofObject);
      }
      if (c == '}') throw peek_error(kTrailingComma);
      if (c < 0) throw peek_error(kEofValue);
      // Keys must open with '"'; `{1:2}` gives "key must be a string" at column 2.
      if (c != '"') throw peek_error(kKeyMustBeString);
      ++i_;
      JsonMember member;
      member.key = parse_string();
      const int colon = skip_white_space();
      // End of text after a key is an object fault, not a value fault.
      if (colon < 0) throw peek_error(kEofObject);
      if (colon != ':') throw peek_error(kExpectedColon);
      ++i_;
      member.value = parse_value();
      members.push_back(std::move(member));
    }
    ++i_;  // the closing brace seen above
    --depth_;
    JsonValue v;
    v.data = std::move(members);
    return v;
  }

  // After the opening quote; consumes the closing quote.
  std::string parse_string() {
    std::string out;
    std::size_t start = i_;
    for (;;) {
      while (i_ < s_.size()) {
        const auto b = static_cast<unsigned char>(s_[i_]);
        if (b == '"' || b == '\\' || b < kFirstNonControl) break;
        ++i_;
      }
      if (i_ == s_.size()) throw error(kEofString);
      const char b = s_[i_];
      if (b == '"') {
        out.append(s_, start, i_ - start);
        ++i_;
        if (!is_valid_utf8(out)) throw error(kInvalidCodePoint);
        return out;
      }
      if (b == '\\') {
        out.append(s_, start, i_ - start);
        ++i_;
        parse_escape(out);
        start = i_;
        continue;
      }
      // The control byte is consumed first, so the position includes it.
      ++i_;
      throw error(kControlCharacter);
    }
  }

  unsigned hex_escape() {
    // With fewer than four bytes left, the reader jumps to the end and reports EOF, even if the
    // bytes that remain are not hex digits.
    if (s_.size() - i_ < kHexEscapeDigits) {
      i_ = s_.size();
      throw error(kEofString);
    }
    unsigned n = 0;
    for (std::size_t k = 0; k < kHexEscapeDigits; ++k) {
      const int h = hex_value(s_[i_]);
      ++i_;
      // The bad digit is already consumed, so the fault points at it.
      if (h < 0) throw error(kInvalidEscape);
      n = (n << 4) + static_cast<unsigned>(h);
    }
    return n;
  }

  void parse_escape(std::string& out) {
    const int c = next();
    switch (c) {
      case -1:
        throw error(kEofString);
      case '"':
        out += '"';
        return;
      case '\\':
        out += '\\';
        return;
      case '/':
        out += '/';
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 't':
        out += '\t';
        return;
      case 'u':
        break;
      default:
        throw error(kInvalidEscape);
    }
    const unsigned n1 = hex_escape();
    // A low surrogate with no high one before it is refused.
    if (n1 >= kLowSurrogateFirst && n1 <= kLowSurrogateLast) throw error(kLoneSurrogate);
    if (n1 < kHighSurrogateFirst || n1 > kLowSurrogateLast) {
      append_utf8(out, n1);
      return;
    }
    // A high surrogate must be followed by the escape of a low one.
    for (const char expected : {'\\', 'u'}) {
      const int p = peek();
      if (p < 0) throw error(kEofString);
      ++i_;
      if (p != expected) throw error(kUnexpectedEndOfHex);
    }
    const unsigned n2 = hex_escape();
    if (n2 < kLowSurrogateFirst || n2 > kLowSurrogateLast) throw error(kLoneSurrogate);
    append_utf8(out,
                (((n1 - kHighSurrogateFirst) << 10) | (n2 - kLowSurrogateFirst)) + kSurrogateBase);
  }

  // After an optional '-'. Integers that fit stay integers; everything else is
  // converted from its text with correct rounding.
  JsonValue parse_number(bool positive) {
    // The sign is already consumed, so the slice handed to float_value holds only the magnitude.
    const std::size_t digits_start = i_;
    const int first = next();
    if (first < 0) throw error(kEofValue);
    if (!is_digit(first)) throw error(kInvalidNumber);
    std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
    bool fits = true;
    // Records any non-zero digit in the integer or fraction part. A zero significand skips
    // from_chars and never overflows.
    bool nonzero = first != '0';
    if (first == '0') {
      // A leading zero may not be followed by a digit; "01" is refused at the '1'.
      if (is_digit(peek())) throw peek_error(kInvalidNumber);
    } else {
      while (is_digit(peek())) {
        const auto digit = static_cast<std::uint64_t>(peek() - '0');
        // Example: after 1844674407370955161, digit 5 still fits (18446744073709551615), but digit
        // 6 does not.
        if (fits && significand > (kU64Max - digit) / 10) fits = false;
        if (fits) significand = significand * 10 + digit;
        ++i_;
      }
    }
    bool is_float = !fits;
    if (peek() == '.') {
      is_float = true;
      ++i_;
      // "1." at the end gives an EOF fault, and "1.x" gives "invalid number".
      if (!is_digit(peek())) {
        throw peek_error(peek() < 0 ? kEofValue : kInvalidNumber);
      }
      while (is_digit(peek())) {
        if (peek() != '0') nonzero = true;
        ++i_;
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      ++i_;
      bool positive_exponent = true;
      if (peek() == '+' || peek() == '-') {
        positive_exponent = peek() == '+';
        ++i_;
      }
      const int e0 = next();
      if (e0 < 0) throw error(kEofValue);
      if (!is_digit(e0)) throw error(kInvalidNumber);
      std::int64_t exponent = e0 - '0';
      while (is_digit(peek())) {
        exponent = exponent * 10 + (peek() - '0');
        ++i_;
        // Example: "1e-99999999999" and "0e99999999999" both give 0.0, and "-1e-99999999999" gives
        // -0.0. "1e99999999999" is out of range.
        if (exponent > kExponentMax) {
          // Too large an exponent: an error for a non-zero number growing
          // without bound, zero otherwise.
          if (nonzero && positive_exponent) throw error(kNumberOutOfRange);
          while (is_digit(peek())) ++i_;
          JsonValue v;
          v.data = positive ? 0.0 : -0.0;
          return v;
        }
      }
    }
    JsonValue v;
    if (!is_float) {
      if (positive) {
        v.data = significand;
      } else if (significand == 0) {
        v.data = -0.0;
      } else if (significand <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        // 0 - significand wraps modulo 2^64 and the cast gives the negative value, so
        // -9223372036854775808 becomes INT64_MIN without signed overflow.
        v.data = static_cast<std::int64_t>(0 - significand);
      } else {
        // Negative integers between -2^64+1 and -2^63-1 become rounded doubles, so
        // -10000000000000000000 gives -1e19.
        v.data = -static_cast<double>(significand);
      }
      return v;
    }
    v.data = float_value(s_.substr(digits_start, i_ - digits_start), positive, nonzero);
    return v;
  }

  // The text's value as the nearest double; an error when it is too large.
  double float_value(std::string_view text, bool positive, bool nonzero) const {
    double magnitude = 0.0;
    if (nonzero) {
      // No sign is in the text, so from_chars reads the magnitude. It leaves magnitude untouched
      // on a range fault.
      const auto r = std::from_chars(text.data(), text.data() + text.size(), magnitude);
      if (r.ec == std::errc::result_out_of_range) {
        // Overflow is an error, while underflow becomes zero with the sign. Example: "1e400" has
        // magnitude 401 and is refused; "1e-400" has -399 and gives 0.0.
        if (decimal_magnitude(text) > 0) throw error(kNumberOutOfRange);
        magnitude = 0.0;
      }
    }
    return positive ? magnitude : -magnitude;
  }

  // Roughly the decimal exponent of the number's leading digit, plus one:
  // positive for out-of-range numbers that overflow, not for those that underflow.
  static std::int64_t decimal_magnitude(std::string_view text) {
    std::size_t k = 0;
    std::int64_t m = 0;
    while (k < text.size() && text[k] == '0') ++k;
    // True only when the integer part is exactly "0". Then the zeros after the point lower the
    // magnitude: "0.001e-320" gives -2 - 320 = -322.
    const bool integer_part_zero = k < text.size() && !is_digit(text[k]);
    while (k < text.size() && is_digit(text[k])) {
      ++m;
      ++k;
    }
    if (k < text.size() && text[k] == '.') {
      ++k;
      if (integer_part_zero) {
        while (k < text.size() && text[k] == '0') {
          --m;
          ++k;
        }
      }
      while (k < text.size() && is_digit(text[k])) ++k;
    }
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
      ++k;
      bool negative = false;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
      std::int64_t e = 0;
      while (k < text.size() && is_digit(text[k]) && e <= kExponentMax)
        e = e * 10 + (text[k++] - '0');
      m += negative ? -e : e;
    }
    return m;
  }

  // The root is not an object: the value is read far enough to be named.
  Failure not_an_object() {
    // The description is reported at the byte just consumed. For '[' nothing is consumed, so only
    // the bytes before the bracket are counted. Faults met while reading the value (a bad literal,
    // string or number) are reported in its place.
    static constexpr std::string_view kExpected = ", expected a map";
    std::string found;
    const int c = peek();
    switch (c) {
      case 'n':
        ++i_;
        parse_ident("ull");
        found = "null";
        break;
      case 't':
        ++i_;
        parse_ident("rue");
        found = "boolean `true`";
        break;
      case 'f':
        ++i_;
        parse_ident("alse");
        found = "boolean `false`";
        break;
      case '"': {
        ++i_;
        const std::string s = parse_string();
        found = "string " + quoted_form(s);
        break;
      }
      case '[':
        found = "sequence";
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        if (c == '-') ++i_;
        // Example: "7" is named integer `7`, and "-1.5" floating point `-1.5`.
        found = json_unexpected_text(parse_number(c != '-'));
        break;
      }
      default:
        return peek_error(kExpectedValue);
    }
    return error("invalid type: " + found + std::string(kExpected));
  }

  // A view only: the text must outlive the Reader. i_ is the next byte to read, and depth_ counts
  // the open containers.
  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

const JsonValue* find_member(const JsonObject& object, std::string_view key) {
  // Scans from the end, so a later duplicate wins; linear in the member count.
  for (auto it = object.rbegin(); it != object.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

std::vector<const JsonMember*> members_by_name(const JsonObject& object) {
  std::vector<const JsonMember*> members;
  members.reserve(object.size());
  for (const JsonMember& m : object) members.push_back(&m);
  // Stable sorting keeps equal names in text order. Example: names b, a, b give a and then the
  // second b. The pointers stay valid while the object is unchanged.
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
  // Of a run of equal names keep the last, which stable sorting left at its end.
  std::vector<const JsonMember*> unique;
  unique.reserve(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (k + 1 < members.size() && members[k + 1]->key == members[k]->key) continue;
    unique.push_back(members[k]);
  }
  return unique;
}

bool json_number_as_f64(const JsonValue& value, double& out) {
  if (const auto* u = value.as_u64()) {
    // Integers above 2^53 round: 2^53 + 1 gives 2^53. On false, out is left unchanged.
    out = static_cast<double>(*u);
  } else if (const auto* i = value.as_i64()) {
    out = static_cast<double>(*i);
  } else if (const auto* f = value.as_f64()) {
    out = *f;
  } else {
    return false;
  }
  return true;
}

std::string json_error_text(const JsonError& error) {
  // Errors made by the reader always carry a line of at least 1.
  if (error.line == 0) return error.description;
  return fmt::format("{} at line {} column {}", error.description, error.line, error.column);
}

JsonParseResult parse_json(std::string_view text) {
  try {
    // Only Failure is caught; any other exception leaves parse_json unchanged.
    return Reader(text).parse_root();
  } catch (Failure& f) {
    return std::move(f.error);
  }
}

JsonParseResult parse_json_object(std::string_view text) {
  try {
    return Reader(text).parse_object_root();
  } catch (Failure& f) {
    return std::move(f.error);
  }
}

}  // namespace gtfs_platform
