/*
 * Parses and serialises the host part of a URL. parse_url_host picks one of three routes. A
 * bracketed host is parsed as IPv6 and written in its compressed form. A host of a non-special
 * scheme is percent-encoded as an opaque host. A host of a special scheme is percent-decoded,
 * checked as UTF-8, mapped by UTS 46 through ICU (or just lower-cased when it is plain ASCII),
 * checked for forbidden bytes, and turned into a dotted IPv4 address when its last label is a
 * number. A host that cannot be parsed yields nullopt, while a failure to open ICU throws
 * InternalError.
 */
#include "platform/url_host.hpp"

#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include "platform/ascii.hpp"
#include "platform/internal_error.hpp"
#include "platform/unicode.hpp"
#include "platform/url_percent.hpp"

namespace gtfs_platform {

namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

constexpr std::size_t kIpv6Pieces = 8;
constexpr std::size_t kIpv4MaxParts = 4;
// Parts of an IPv4 address saturate here: every value at or above 2^32 is
// out of range whatever its position, so larger numbers need not be exact.
constexpr std::uint64_t kIpv4PartCap = std::uint64_t{1} << 33;

// UTS 46 with the URL Standard's options: CheckBidi, CheckJoiners,
// nontransitional processing; UseSTD3ASCIIRules off.
constexpr std::uint32_t kIdnaOptions = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                       UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE;
// ICU always checks hyphens and DNS lengths; the URL Standard runs with
// CheckHyphens and VerifyDnsLength off, so these findings do not count.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
// ICU takes 32-bit lengths; leave room for the punycode growth of the result.
constexpr std::size_t kMaxIdnaInputBytes = INT32_MAX / 8;
// The first output buffer is the input size plus this; a larger result is handled by the retry in
// idna_to_ascii.
constexpr std::size_t kIdnaOutputSlack = 64;

// Bytes no host may contain. Opaque hosts are checked against this set alone.
bool is_forbidden_host_byte(unsigned char b) {
  switch (b) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Checked on the ASCII result after percent-decoding and IDNA mapping.
bool is_forbidden_domain_byte(unsigned char b) {
  return is_forbidden_host_byte(b) || b <= 0x1F || b == '%' || b == 0x7F;
}

// --- IPv6 ---------------------------------------------------------------

std::optional<Ipv6Address> parse_ipv6(std::string_view in) {
  // Zero-initialised: pieces that are never written, and the run that "::" stands for, stay 0.
  Ipv6Address address{};
  std::size_t piece = 0;
  // The piece index right after "::". The pieces read after it are moved to the end at the close.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Gives '\0' past the end, so look-ahead needs no bounds check.
  const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  const auto at_end = [&](std::size_t i) { return i >= in.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // A leading "::" consumes both colons and skips one piece.
    compress = ++piece;
  }
  while (!at_end(p)) {
    if (piece == kIpv6Pieces) return std::nullopt;
    // A lone ':' here is the second half of "::", since the single colon after a piece is consumed
    // below; a second "::" fails.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits. A fifth one is left over and fails below, as in "12345::".
    while (length < 4 && !at_end(p) && is_ascii_hex_digit(in[p])) {
      value = value * 16 + hex_digit_value(in[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > kIpv6Pieces - 2) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end(p)) {
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        std::optional<unsigned> part;
        while (is_ascii_digit(at(p))) {
          const unsigned digit = static_cast<unsigned>(at(p) - '0');
          // A number that starts with 0 may not go on: "01" fails, while "0" is accepted.
          if (!part)
            part = digit;
          else if (*part == 0)
            return std::nullopt;  // leading zero
          else
            part = *part * 10 + digit;
          if (*part > 255) return std::nullopt;
          ++p;
        }
        // Two numbers fill one piece, so "1.2" gives 0x0102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A trailing single colon, as in "1:", fails.
      if (at_end(p)) return std::nullopt;
    } else if (!at_end(p)) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // For "1::2", compress is 2 and the pieces read are [1, 0, 2]. One swap moves the 2 to the last
  // piece, giving 1:0:0:0:0:0:0:2.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = kIpv6Pieces - 1;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != kIpv6Pieces) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& a) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 means a single zero piece is never compressed. The strict '>' keeps the first of
  // two runs of equal length.
  std::size_t best = 1;
  for (std::size_t i = 0; i < kIpv6Pieces;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < kIpv6Pieces && a[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < kIpv6Pieces; ++i) {
    if (ignore_zero && a[i] == 0) continue;
    ignore_zero = false;
    // For 1:0:0:2:0:0:3:4, the "1:" already written plus ":" gives "[1::2:0:0:3:4]".
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    // Lower-case hex without leading zeros.
    fmt::format_to(std::back_inserter(out), "{:x}", a[i]);
    if (i != kIpv6Pieces - 1) out += ':';
  }
  out += ']';
  return out;
}

// --- IPv4 ---------------------------------------------------------------

// One part: decimal, octal with a leading "0", hex with "0x"; "0x" alone is 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : s) {
    unsigned digit;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = hex_digit_value(c);
    } else {
      if (!is_ascii_digit(c)) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
      if (digit >= radix) return std::nullopt;
    }
    value = value * radix + digit;
    // Saturating keeps the value from overflowing. The capped value still fails the range check in
    // parse_ipv4.
    if (value > kIpv4PartCap) value = kIpv4PartCap;
  }
  return value;
}

// Whether the last label (ignoring one trailing empty label) is a number, which
// makes the whole host an IPv4 address.
bool ends_in_number(std::string_view s) {
  // "1.2.3.4." is judged by "4", and "example.com" by "com", which is not a number.
  std::size_t dot = s.rfind('.');
  std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  if (last.empty()) {
    if (dot == std::string_view::npos) return false;
    s = s.substr(0, dot);
    dot = s.rfind('.');
    last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  }
  if (!last.empty()) {
    bool digits = true;
    for (const char c : last) digits = digits && is_ascii_digit(c);
    // All digits counts as a number without parsing, so even a huge decimal label makes the host
    // IPv4.
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
  // One slot more than an address has, so that five or more parts can be detected.
  std::array<std::string_view, kIpv4MaxParts + 1> parts;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == parts.size()) return std::nullopt;  // more parts than any address has
    parts[count++] = part;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Only one trailing empty part is dropped. "." leaves the single part "", which then fails to
  // parse.
  if (parts[count - 1].empty() && count > 1) --count;
  if (count > kIpv4MaxParts) return std::nullopt;
  std::array<std::uint64_t, kIpv4MaxParts> numbers{};
  for (std::size_t i = 0; i < count; ++i) {
    const auto n = parse_ipv4_number(parts[i]);
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part fills the bytes the others left: 256^(5 - count).
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t a) {
  return fmt::format("{}.{}.{}.{}", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

// --- domains ------------------------------------------------------------

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t c = decode_utf8(s, i, len);
    // This relies on decode_utf8's marker for an invalid byte. A real U+FFFD decodes with len 3
    // and passes.
    if (c == 0xFFFD && len == 1) return false;
    i += len;
  }
  return true;
}

// ASCII domains without punycode labels map to their lower-case form under
// UTS 46 with these options; everything else goes through ICU.
bool needs_idna(std::string_view domain) {
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  // Labels starting with "xn--" in any case must be checked by ICU. A trailing dot gives a final
  // empty label, which is harmless.
  for (std::size_t start = 0; start <= domain.size();) {
    const std::size_t dot = domain.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
    if (ascii_istarts_with(domain.substr(start, end - start), "xn--")) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> idna_to_ascii(std::string_view domain) {
  // Keeps both the input and the grown output within the 32-bit lengths ICU takes.
  if (domain.size() > kMaxIdnaInputBytes) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // A new UTS 46 object is opened per call, and the deleter closes it on every return.
  const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(uidna_openUTS46(kIdnaOptions, &status),
                                                            &uidna_close);
  if (U_FAILURE(status)) {
    // Unlike an invalid domain, which gives nullopt, this is an internal failure.
    throw InternalError(fmt::format("ICU UTS 46 unavailable: {}", u_errorName(status)));
  }
  std::string out(domain.size() + kIdnaOutputSlack, '\0');
  // The second attempt has the exact size that the first one reported.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()),
                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    // On overflow ICU reports the length it needs. If the second call also overflows, the loop
    // ends with nothing.
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // Only the findings listed in kIgnoredIdnaErrors are tolerated.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> parse_domain_host(std::string_view input) {
  const std::string domain = percent_decode(input);
  // Invalid UTF-8 decodes to U+FFFD, which IDNA never allows.
  if (!is_valid_utf8(domain)) return std::nullopt;
  std::string ascii;
  if (needs_idna(domain)) {
    auto mapped = idna_to_ascii(domain);
    if (!mapped) return std::nullopt;
    ascii = std::move(*mapped);
  } else {
    ascii.reserve(domain.size());
    for (const char c : domain) ascii += ascii_lower(c);
  }
  // An empty result fails: a domain must not map to nothing.
  if (ascii.empty()) return std::nullopt;
  for (const char c : ascii) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || is_forbidden_domain_byte(b)) return std::nullopt;
  }
  if (ends_in_number(ascii)) {
    const auto address = parse_ipv4(ascii);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return ascii;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    const auto b = static_cast<unsigned char>(c);
    // Opaque hosts are neither lower-cased nor IDNA-mapped.
    if (is_forbidden_host_byte(b)) return std::nullopt;
    append_percent_encoded(out, b, PercentEncodeSet::C0Control);
  }
  return out;
}

}  // namespace

std::optional<std::string> parse_url_host(std::string_view input, bool special) {
  // Brackets are stripped before parsing. "[" alone fails.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (!special) return parse_opaque_host(input);
  // A special scheme needs a non-empty host.
  if (input.empty()) return std::nullopt;
  return parse_domain_host(input);
}

}  // namespace gtfs_platform
