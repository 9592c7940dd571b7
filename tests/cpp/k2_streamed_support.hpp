#pragma once
// Test support for the streamed large-file validators: an archive holding one
// file and the header-only RawFile the archive stage would have made for it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "zip_test_builder.hpp"

namespace k2_streamed_support {

struct OneFileFeed {
  zip_test::Built archive;
  gtfs_pipeline::k1_parse::RawFile file;
  std::span<const std::uint8_t> bytes() const { return zip_test::view(archive); }
};

// `content` stored (or deflated) as entry `name`; the RawFile keeps `headers`.
inline OneFileFeed one_file_feed(const std::string& name, std::vector<std::string> headers,
                                 std::string content, bool deflate = true) {
  OneFileFeed feed;
  feed.archive = zip_test::build({{.name = name, .data = std::move(content), .deflate = deflate}});
  feed.file = gtfs_pipeline::k1_parse::raw_file_from_cells(name, std::move(headers), {});
  return feed;
}

// The same with an entry whose central directory holds a wrong CRC-32: the
// data reads back whole and the check fails at the entry's end.
inline OneFileFeed crc_mismatch_feed(const std::string& name, std::vector<std::string> headers,
                                     std::string content) {
  OneFileFeed feed;
  const std::uint32_t wrong = zip_test::crc32_of(content) ^ 1U;
  feed.archive = zip_test::build({{.name = name, .data = std::move(content), .crc = wrong}});
  feed.file = gtfs_pipeline::k1_parse::raw_file_from_cells(name, std::move(headers), {});
  return feed;
}

// "CODE@line" per notice ("CODE" for notices without a line), in order.
inline std::vector<std::string> codes_at(const std::vector<gtfs_core::Notice>& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices)
    out.push_back(std::string(n.rule_id) + (n.line ? "@" + std::to_string(*n.line) : ""));
  return out;
}

}  // namespace k2_streamed_support
