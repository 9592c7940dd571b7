// JPN_033
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k1_parse/archive/gtfs_files.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// The four extension file names below are exempt from the suffix test; their columns are still
// checked against the prefix.
constexpr std::string_view kTxt = ".txt";
constexpr std::string_view kExtensionFiles[] = {"agency_jp.txt", "office_jp.txt", "routes_jp.txt",
                                                "pattern_jp.txt"};

bool is_extension_file(std::string_view name) {
  return std::find(std::begin(kExtensionFiles), std::end(kExtensionFiles), name) !=
         std::end(kExtensionFiles);
}

}  // namespace

// Sorts pointers to the header entries by file name, so notices come out in name order whatever
// order headers iterates in. Each custom file is first tested for the reserved suffix. Then every
// prefixed column that known_columns does not list for that file gets its own JPN_033.
void check_gtfs_jp_namespace(JpBlock& b) {
  std::vector<const std::pair<const std::string, std::vector<std::string>>*> files;
  for (const auto& entry : b.records().headers) files.push_back(&entry);
  std::sort(files.begin(), files.end(), [](auto* x, auto* y) { return x->first < y->first; });

  const auto suffix = b.texts.file_suffix;
  const auto prefix = b.texts.column_prefix;
  for (const auto* entry : files) {
    const std::string& name = entry->first;
    if (!is_extension_file(name)) {
      std::string_view stem = name;
      // The ".txt" extension is removed before the suffix test, and a name without it is tested
      // whole.
      if (stem.ends_with(kTxt)) stem.remove_suffix(kTxt.size());
      if (stem.ends_with(suffix)) {
        b.emit({.code = "JPN_033",
                .entity_type = gtfs_core::EntityType::File,
                .entity_id = name,
                .file = name,
                .line = 1,
                .observed = name,
                .expected = fmt::format("custom file name must not end with '{}'", suffix),
                .message = fmt::format(
                    "GTFS-JP reserved namespace: custom file '{}' uses the reserved suffix.", name),
                .remediation =
                    "Rename the custom file so it does not use the GTFS-JP reserved suffix."});
      }
    }
    const auto known = k1_parse::known_columns(name);
    for (const auto& column : entry->second) {
      if (!std::string_view(column).starts_with(prefix)) continue;
      // A prefixed column that known_columns lists for this file is accepted; the lookup is an
      // exact string match.
      if (std::find(known.begin(), known.end(), column) != known.end()) continue;
      b.emit(
          {.code = "JPN_033",
           .entity_type = gtfs_core::EntityType::File,
           .entity_id = name,
           .file = name,
           .line = 1,
           .field = column,
           .observed = column,
           .expected = fmt::format("custom field must not start with '{}'", prefix),
           .message = fmt::format(
               "GTFS-JP reserved namespace: custom field '{}' in '{}' is reserved.", column, name),
           .remediation =
               "Rename the custom field so it does not use the GTFS-JP reserved prefix."});
    }
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
