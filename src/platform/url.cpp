/*
 * Parses an absolute URL into its components and serialises them back. parse_url first cleans the
 * input with preprocess, then walks its bytes once through a state machine that fills a UrlBuilder
 * and hands host text to parse_url_host and other components to append_percent_encoded. A state
 * moves on by setting `state`, and often steps `p` back by one so that the next state sees the
 * same byte again. `buffer_start` marks where the pending text of the current state begins. finish
 * joins the path segments into a ParsedUrl, and url_href writes that ParsedUrl out as text.
 */
#include "platform/url.hpp"

#include <array>
#include <vector>

#include "platform/ascii.hpp"
#include "platform/unicode.hpp"
#include "platform/url_host.hpp"
#include "platform/url_percent.hpp"

// The parser walks the bytes of the (valid UTF-8) input. Every character that
// steers it is ASCII, and a non-ASCII character is only ever copied or
// percent-encoded as a whole, so walking bytes gives the same result as walking
// code points.

namespace gtfs_platform {

namespace {

// The three-byte UTF-8 form of U+FFFD, written in place of each byte that starts no valid
// sequence.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// The largest value a std::uint16_t can hold; the Port state fails once its running value passes
// this.
constexpr std::uint32_t kMaxPort = 65535;

// A scheme that gets the special authority, host and backslash rules; an explicit port equal to
// default_port is dropped from the result.
struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// Exact, case-sensitive match, so the caller lower-cases the scheme first. Returns a pointer into
// the static table, or nullptr for any other scheme.
const SpecialScheme* find_special_scheme(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return &s;
  }
  return nullptr;
}

// Each loop pass of parse_url handles one byte, or end of input, in the current state.
enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// "." or "%2e" in any case.
bool is_single_dot_segment(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

// For example, ".%2E" counts as well.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") ||
         ascii_iequals(s, "%2e%2e");
}

// Two characters, a letter and then ':' or '|', as in "C|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Only the ':' form, which the Path state writes for the first segment of a file URL.
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Drops leading and trailing C0 controls and spaces, removes every tab and
// newline, and replaces invalid UTF-8 by U+FFFD.
std::string preprocess(std::string_view in) {
  // Every byte up to 0x20 is trimmed from the ends, but bytes of 0x80 and above never are.
  std::size_t begin = 0;
  std::size_t end = in.size();
  while (begin < end && static_cast<unsigned char>(in[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(in[end - 1]) <= 0x20) --end;
  std::string out;
  // Only a starting size: each invalid byte grows into three bytes.
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end;) {
    const char c = in[i];
    if (c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
      ++i;
      continue;
    }
    std::size_t len = 0;
    const char32_t cp = decode_utf8(in, i, len);
    // The len == 1 test tells a bad byte from a real U+FFFD in the input, which decodes with len 3
    // and is copied unchanged.
    if (cp == 0xFFFD && len == 1)
      out += kReplacementCharacter;
    else
      out.append(in.substr(i, len));
    i += len;
  }
  return out;
}

// A URL while it is being parsed: the path is still a list of segments.
struct UrlBuilder {
  std::string scheme;
  // Points into kSpecialSchemes; nullptr for a scheme that is not special.
  const SpecialScheme* special = nullptr;
  std::string username;
  std::string password;
  // Absent when the URL has no authority. File URLs always hold a host, even if it is empty.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::vector<std::string> path;
  // Used only when has_opaque_path is set; otherwise path holds the segments.
  std::string opaque_path;
  bool has_opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

void shorten_path(UrlBuilder& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// Each segment gets a leading '/', so ["a", "b"] gives "/a/b" and an empty list gives "".
ParsedUrl finish(UrlBuilder&& b) {
  ParsedUrl url;
  url.scheme = std::move(b.scheme);
  url.username = std::move(b.username);
  url.password = std::move(b.password);
  url.host = std::move(b.host);
  url.port = b.port;
  if (b.has_opaque_path) {
    url.path = std::move(b.opaque_path);
    url.opaque_path = true;
  } else {
    for (const auto& segment : b.path) {
      url.path += '/';
      url.path += segment;
    }
  }
  url.query = std::move(b.query);
  url.fragment = std::move(b.fragment);
  return url;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view input) {
  const std::string s = preprocess(input);
  const std::size_t n = s.size();
  UrlBuilder url;
  State state = State::SchemeStart;
  std::size_t buffer_start = 0;  // the pending text of the current state is s[buffer_start, p)
  std::string segment;           // the current path segment, percent-encoded
  // Set by the first '@'. Each later '@' adds "%40" to the credentials.
  bool at_sign_seen = false;
  // Keeps a ':' inside an IPv6 literal from being read as the port separator.
  bool inside_brackets = false;
  // Only the first ':' in the credentials separates username from password.
  bool password_token_seen = false;

  // One more pass runs with p == n (eof) so that states can flush their pending text. A state that
  // steps back at eof makes the next state see eof again.
  for (std::size_t p = 0;; ++p) {
    const bool eof = p >= n;
    const char c = eof ? '\0' : s[p];
    const auto next_is = [&](char ch) { return p + 1 < n && s[p + 1] == ch; };
    // Read on every pass, because it only becomes known once the Scheme state has run.
    const bool special = url.special != nullptr;
    // End of the authority, host or port: EOF, / ? #, and \ for special schemes.
    const bool authority_end = eof || c == '/' || c == '?' || c == '#' || (special && c == '\\');

    switch (state) {
      case State::SchemeStart:
        if (eof || !is_ascii_alpha(c)) return std::nullopt;  // no base URL to resolve against
        state = State::Scheme;
        break;

      case State::Scheme:
        // Scheme bytes. The scheme is copied out only when ':' is reached.
        if (!eof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
          break;
        }
        if (c != ':' || eof) return std::nullopt;
        // The scheme is s[0, p) in lower case, so "HTTP:" gives "http".
        for (std::size_t i = 0; i < p; ++i) url.scheme += ascii_lower(s[i]);
        url.special = find_special_scheme(url.scheme);
        // file is tested first: it is in the special table but has its own states.
        if (url.scheme == "file") {
          state = State::File;
        } else if (url.special != nullptr) {
          state = State::SpecialAuthoritySlashes;
        } else if (next_is('/')) {
          state = State::PathOrAuthority;
          ++p;
        } else {
          url.has_opaque_path = true;
          state = State::OpaquePath;
        }
        break;

      // Entered at the byte after ':'. Either "//" is skipped, or the byte is read again. Any
      // further run of '/' or '\' is skipped in the next state, so "http:example.com" also reaches
      // Authority.
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && next_is('/'))
          ++p;
        else
          --p;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (eof || (c != '/' && c != '\\')) {
          state = State::Authority;
          buffer_start = p;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/' && !eof) {
          state = State::Authority;
          buffer_start = p + 1;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Authority:
        if (!eof && c == '@') {
          // Credentials: a second "@" belongs to them, encoded.
          std::string* target = password_token_seen ? &url.password : &url.username;
          if (at_sign_seen) *target += "%40";
          at_sign_seen = true;
          for (std::size_t i = buffer_start; i < p; ++i) {
            if (s[i] == ':' && !password_token_seen) {
              password_token_seen = true;
              target = &url.password;
              continue;
            }
            append_percent_encoded(*target, static_cast<unsigned char>(s[i]),
                                   PercentEncodeSet::Userinfo);
          }
          buffer_start = p + 1;
        } else if (authority_end) {
          if (at_sign_seen && buffer_start == p) return std::nullopt;  // credentials, no host
          // Parse the text after the credentials again as host and port.
          state = State::Host;
          // Goes back to the first host byte, which comes after any credentials, so the Host state
          // scans that text a second time.
          p = buffer_start - 1;
        }
        break;

      case State::Host:
        // An empty host before ':' fails for every scheme.
        if (!eof && c == ':' && !inside_brackets) {
          if (buffer_start == p) return std::nullopt;
          url.host =
              parse_url_host(std::string_view(s).substr(buffer_start, p - buffer_start), special);
          if (!url.host) return std::nullopt;
          state = State::Port;
          buffer_start = p + 1;
        } else if (authority_end) {
          if (special && buffer_start == p) return std::nullopt;
          url.host =
              parse_url_host(std::string_view(s).substr(buffer_start, p - buffer_start), special);
          if (!url.host) return std::nullopt;
          state = State::PathStart;
          // PathStart has to see the byte that ended the host.
          --p;
        } else if (c == '[') {
          inside_brackets = true;
        } else if (c == ']') {
          inside_brackets = false;
        }
        break;

      case State::Port:
        if (!eof && is_ascii_digit(c)) break;
        if (!authority_end) return std::nullopt;
        if (buffer_start < p) {
          std::uint32_t value = 0;
          for (std::size_t i = buffer_start; i < p; ++i) {
            value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
            if (value > kMaxPort) return std::nullopt;
          }
          const auto port = static_cast<std::uint16_t>(value);
          if (url.special == nullptr || url.special->default_port != port) url.port = port;
        }
        state = State::PathStart;
        --p;
        break;

      case State::File:
        // Set at once, so "file:x" still gets the empty host.
        url.host = std::string();
        if (!eof && (c == '/' || c == '\\')) {
          state = State::FileSlash;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (!eof && (c == '/' || c == '\\')) {
          state = State::FileHost;
          buffer_start = p + 1;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view buffer =
              std::string_view(s).substr(buffer_start, p - buffer_start);
          // Stepped back before either branch, so Path or PathStart reads the terminator again.
          --p;
          // A drive letter in the host position is preset as the current segment. Path then pushes
          // it and turns "C|" into "C:".
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment.
            segment = std::string(buffer);
            state = State::Path;
          } else {
            if (buffer.empty()) {
              url.host = std::string();
            } else {
              url.host = parse_url_host(buffer, true);
              if (!url.host) return std::nullopt;
              if (*url.host == "localhost") url.host = std::string();
            }
            state = State::PathStart;
          }
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          if (eof || (c != '/' && c != '\\')) --p;
        } else if (!eof && c == '?') {
          url.query = std::string();
          state = State::Query;
        } else if (!eof && c == '#') {
          url.fragment = std::string();
          state = State::Fragment;
        } else if (!eof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (eof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = !eof && (c == '/' || (special && c == '\\'));
          // At the end of the path an empty segment is added, so "/a/b/.." gives "/a/" and not
          // "/a". Likewise "/a/." gives "/a/".
          if (is_double_dot_segment(segment)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(segment)) {
            if (!slash) url.path.emplace_back();
          } else {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(segment)) {
              segment[1] = ':';
            }
            url.path.push_back(std::move(segment));
          }
          // The string was moved from, so clearing it gives the next segment a known empty start.
          segment.clear();
          if (!eof && c == '?') {
            url.query = std::string();
            state = State::Query;
          } else if (!eof && c == '#') {
            url.fragment = std::string();
            state = State::Fragment;
          }
        } else {
          append_percent_encoded(segment, static_cast<unsigned char>(c), PercentEncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (eof) break;
        if (c == '?') {
          url.query = std::string();
          state = State::Query;
        } else if (c == '#') {
          url.fragment = std::string();
          state = State::Fragment;
        } else {
          append_percent_encoded(url.opaque_path, static_cast<unsigned char>(c),
                                 PercentEncodeSet::C0Control);
        }
        break;

      // query was set to an empty string when this state was entered, so it is present here.
      case State::Query:
        if (eof) break;
        if (c == '#') {
          url.fragment = std::string();
          state = State::Fragment;
        } else {
          append_percent_encoded(
              *url.query, static_cast<unsigned char>(c),
              special ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
        }
        break;

      // Every remaining byte belongs to the fragment, including any further '#'.
      case State::Fragment:
        if (!eof) {
          append_percent_encoded(*url.fragment, static_cast<unsigned char>(c),
                                 PercentEncodeSet::Fragment);
        }
        break;
    }
    if (p >= n) break;
  }
  // finish is reached only after the eof pass, since every failure returns earlier.
  return finish(std::move(url));
}

std::string url_href(const ParsedUrl& url) {
  std::string out = url.scheme;
  out += ':';
  if (url.host) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      // A username without a password is written as "user@".
      if (!url.password.empty()) {
        out += ':';
        out += url.password;
      }
      out += '@';
    }
    out += *url.host;
    if (url.port) {
      out += ':';
      out += std::to_string(*url.port);
    }
  } else if (!url.opaque_path && url.path.starts_with("//")) {
    // Without "/." the empty first segment would read back as a host.
    out += "/.";
  }
  out += url.path;
  if (url.query) {
    out += '?';
    out += *url.query;
  }
  if (url.fragment) {
    out += '#';
    out += *url.fragment;
  }
  return out;
}

}  // namespace gtfs_platform
