#include "pipeline/k2/k2.hpp"

namespace gtfs_pipeline::k2 {

K2Result validate_with_stream_limit_and_jp_signal_and_whitespace_roots(
    k1_parse::RawFileMap files, std::span<const std::uint8_t> /*feed*/,
    const gtfs_config::ValidatorConfig& /*config*/, bool jp_signal,
    const WhitespaceRoots& /*whitespace_roots*/) {
  K2Result result;
  for (const auto& [name, file] : files) result.records.headers.emplace(name, file.headers);
  result.records.jp_signal = jp_signal;
  // Without the file-level detection, the GTFS-JP files alone decide.
  result.records.is_gtfs_jp = jp_signal;
  return result;
}

}  // namespace gtfs_pipeline::k2
