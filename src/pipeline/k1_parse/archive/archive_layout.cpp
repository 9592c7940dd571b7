/*
 * Decides where an archive's text entries lie, from names already passed through
 * normalise_entry_name so that only '/' separates folders. A root_prefix is set only when every
 * text entry sits one folder deep under the same folder and that folder holds every required file,
 * and it always comes with a structural error. Other nested or scattered text entries give the
 * error alone, and text entries only at the root give an empty layout.
 */
#include "pipeline/k1_parse/archive/archive_layout.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "pipeline/k1_parse/archive/gtfs_files.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

constexpr std::string_view kMacosFolder = "__MACOSX";

// Entries under __MACOSX may also end in the text suffix, so they are dropped before any layout
// test.
bool is_text_name(std::string_view n) { return n.ends_with(kTextSuffix) && !is_macos_metadata(n); }

}  // namespace

std::string normalise_entry_name(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Matches "__MACOSX" itself or a name starting "__MACOSX/"; "__MACOSXfoo.txt" and a __MACOSX
// folder below the root do not match.
bool is_macos_metadata(std::string_view n) {
  return n == kMacosFolder || (n.starts_with(kMacosFolder) && n.size() > kMacosFolder.size() &&
                               n[kMacosFolder.size()] == '/');
}

ArchiveLayout analyse_layout(std::span<const std::string> names) {
  ArchiveLayout layout;
  bool any_text = false;
  bool any_at_root = false;
  bool any_nested = false;
  std::optional<std::string_view> folder;
  bool one_folder = true;
  for (const auto& name : names) {
    if (!is_text_name(name)) continue;
    any_text = true;
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) {
      any_at_root = true;
      continue;
    }
    any_nested = true;
    const std::string_view f = std::string_view(name).substr(0, slash);
    // A second '/' (as in "a/b/stops.txt") or a first folder different from the one seen earlier
    // rules out a common prefix.
    if (name.find('/', slash + 1) != std::string::npos || (folder && *folder != f))
      one_folder = false;
    if (!folder) folder = f;
  }
  // Text files at the root rule out a prefix, but text files in folders
  // beside them are still a layout finding.
  if (!any_at_root && any_text && one_folder && folder) {
    const std::string prefix = std::string(*folder) + "/";
    // Each required file must be present as an exact entry name under the prefix, so
    // "feed/stops.txt" counts but "feed/Stops.txt" does not.
    const bool complete = std::all_of(kRequiredFiles.begin(), kRequiredFiles.end(), [&](auto req) {
      const std::string wanted = prefix + std::string(req);
      return std::find(names.begin(), names.end(), wanted) != names.end();
    });
    if (complete) {
      layout.structural_error =
          fmt::format("GTFS dosyaları ZIP kökünde değil; kök öneki '{}'", prefix);
      layout.root_prefix = prefix;
      return layout;
    }
  }
  // Also reached when the single folder lacks a required file; no prefix is set then.
  if (any_nested)
    layout.structural_error =
        "GTFS .txt dosyaları birden fazla/derin alt dizinde bulundu; kök keşfi güvenli değil";
  return layout;
}

}  // namespace gtfs_pipeline::k1_parse
