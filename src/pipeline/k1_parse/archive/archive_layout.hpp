#pragma once
// Where the GTFS text files of an archive lie: at the root, below one common
// folder (the root prefix), or scattered.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

struct ArchiveLayout {
  std::optional<std::string> root_prefix;       // ends with "/"
  std::optional<std::string> structural_error;  // the layout finding, if any
};

// The entry name with every "\" turned into "/".
std::string normalise_entry_name(std::string_view name);

// The name is "__MACOSX" or lies below it.
bool is_macos_metadata(std::string_view normalised);

// Analyses the entry names in central-directory order.
ArchiveLayout analyse_layout(std::span<const std::string> normalised_names);

}  // namespace gtfs_pipeline::k1_parse
