#pragma once
// Host parsing of the URL parser: domains (through UTS 46 IDNA), IPv4
// addresses in all their legacy forms, IPv6 addresses, and the opaque hosts of
// non-special schemes. Results are serialised hosts.
#include <optional>
#include <string>
#include <string_view>

namespace gtfs_platform {

// Serialised host of the authority text `input` (still percent-encoded, valid
// UTF-8), or nothing when it is not a valid host. `special` selects the domain
// and IP address rules of http, https, ws, wss, ftp and file; otherwise the
// opaque-host rules apply (an IPv6 literal is accepted by both).
std::optional<std::string> parse_url_host(std::string_view input, bool special);

}  // namespace gtfs_platform
