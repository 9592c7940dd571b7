#pragma once
// The archive stage's handling of the ZIP container: opening under the
// central-directory limits (with a byte-level diagnosis of an archive the
// reader refuses), the stream-header census, and the fatal results of entry
// opening and entry reads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "core/result.hpp"
#include "pipeline/common/decompress_guard.hpp"
#include "platform/zip_archive.hpp"

namespace gtfs_pipeline::k1_parse {

inline constexpr std::size_t kMaxZipEntries = 100'000;
inline constexpr std::uint64_t kMaxZipNameBytes = 16'777'216;  // all entry names together

using ArchiveOpen = std::variant<gtfs_platform::ZipArchive, gtfs_core::result::FatalError>;

// Opens the archive and applies the limits on entry count and name bytes.
// A refused archive gives ZipUnreadable with the variant of diagnose_unreadable;
// a limit gives ResourceLimit "zip_entries" or "zip_metadata". The entry names
// of the returned archive are the names the layout analysis reads.
ArchiveOpen open_archive(std::span<const std::uint8_t> bytes);

// Says which part of a refused archive is broken: "archive" (generic),
// "archive.cd_signature", "archive.cd_truncated", "archive.local_header" or
// "archive.entry_data"; detail is the reader's error text.
gtfs_core::result::FatalError diagnose_unreadable(std::span<const std::uint8_t> bytes,
                                                  std::string_view detail);

// Number of entries whose local header declares a data descriptor that does
// not repeat the central directory's CRC-32 and sizes (or is missing).
std::uint64_t count_stream_header_conflicts(const gtfs_platform::ZipArchive& archive);

// Fatal result of a failed read of a .txt entry: ZipUnreadable "entry_read"
// when the guard did not trip, else DecompressionLimit "entry_cap",
// "total_cap" or "ratio". file is the entry's key.
gtfs_core::result::FatalError read_fatal(const decompress_guard::GuardedReader& guard,
                                         std::string_view file,
                                         const gtfs_platform::ZipError& error);
// The same from the guard state alone (for reads that keep their own counts).
gtfs_core::result::FatalError read_fatal(const decompress_guard::GuardState& state,
                                         std::string_view file,
                                         const gtfs_platform::ZipError& error);

// Fatal result when entry index (0-based, central-directory order) cannot be
// opened: ZipUnreadable "entry_index".
gtfs_core::result::FatalError entry_index_fatal(std::size_t index,
                                                const gtfs_platform::ZipError& error);

}  // namespace gtfs_pipeline::k1_parse
