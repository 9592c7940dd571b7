#pragma once
// The ids of the final notices, kept compactly for the reports, which name
// notices by their position in the final list: a notice's id is its stem (its
// stage tag, '/', its rule code and '#') followed by its position plus one.
#include <cstdint>
#include <string>
#include <vector>

namespace gtfs_core::notice_ids {

struct NoticeIds {
  std::vector<std::string> stems;      // distinct
  std::vector<std::uint32_t> stem_of;  // per position, into stems
};

// Writes the id of the notice at `position` into out (cleared first); the
// position must be in the table.
void write_id(const NoticeIds& ids, std::uint32_t position, std::string& out);

// The id of the notice at `position`.
std::string id_of(const NoticeIds& ids, std::uint32_t position);

}  // namespace gtfs_core::notice_ids
