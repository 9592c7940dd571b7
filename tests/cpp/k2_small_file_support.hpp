#pragma once
// Test support for the small-file validators of the per-file stage: RawFiles
// whose rows carry chosen record numbers, and notice look-ups.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"

namespace k2_small_file_support {

// A RawFile whose data rows carry the given record numbers, as after the
// archive stage dropped blank or repeated-header records.
inline gtfs_pipeline::k1_parse::RawFile raw_file_with_lines(
    std::string name, std::vector<std::string> headers,
    const std::vector<std::vector<std::string>>& rows, const std::vector<std::uint64_t>& lines) {
  auto file =
      gtfs_pipeline::k1_parse::raw_file_from_cells(std::move(name), std::move(headers), rows);
  gtfs_pipeline::k1_parse::RecordTable renumbered;
  for (std::size_t i = 0; i < file.rows.size(); ++i)
    renumbered.push_back(file.rows[i], lines.at(i));
  file.rows = std::move(renumbered);
  return file;
}

inline std::vector<std::string> rule_ids(const std::vector<gtfs_core::Notice>& notices) {
  std::vector<std::string> ids;
  for (const auto& n : notices) ids.emplace_back(n.rule_id);
  return ids;
}

inline std::vector<std::string> messages(const std::vector<gtfs_core::Notice>& notices) {
  std::vector<std::string> texts;
  for (const auto& n : notices) texts.push_back(n.message);
  return texts;
}

}  // namespace k2_small_file_support
