#pragma once
// WHATWG URL parsing of absolute URLs (no base URL), as browsers do it:
// leading and trailing C0 controls and spaces are dropped, tabs and newlines
// removed, special schemes (http, https, ws, wss, ftp, file) get their
// authority, host, default-port and backslash rules, hosts go through UTS 46
// IDNA or the IPv4 / IPv6 parsers, and every component is percent-encoded
// with its own set.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gtfs_platform {

// Components of a parsed URL, each in its serialised form.
struct ParsedUrl {
  std::string scheme;                   // lower case, without ":"
  std::string username;                 // empty when none
  std::string password;                 // empty when none
  std::optional<std::string> host;      // absent for a URL without host
  std::optional<std::uint16_t> port;    // absent when not given or the scheme's default
  std::string path;                     // "/a/b" (or the opaque path of "mailto:x")
  bool opaque_path = false;             // the path is one opaque text, not segments
  std::optional<std::string> query;     // without "?"; present and empty for a bare "?"
  std::optional<std::string> fragment;  // without "#"; likewise
};

// The URL that `input` (UTF-8; invalid bytes read as U+FFFD) denotes on its
// own, or nothing when it is not a valid absolute URL.
std::optional<ParsedUrl> parse_url(std::string_view input);

// The URL's serialisation (what a browser shows as href).
std::string url_href(const ParsedUrl& url);

}  // namespace gtfs_platform
