#pragma once
// Reading the bytes of a root text file: whole, or only the head of one of
// the four large files; both note whether a CR stands without an LF.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/kept_text.hpp"
#include "core/result.hpp"
#include "platform/zip_archive.hpp"

namespace gtfs_pipeline::k1_parse {

// Head reading of the large files: chunk size, bytes kept, and the point
// after which reading stops.
inline constexpr std::size_t kHeadChunkBytes = 65'536;
inline constexpr std::size_t kHeadKeptBytes = gtfs_core::notice::kKeptTextChars;
inline constexpr std::uint64_t kHeadReadLimit = 16'777'216;

struct EntryBytes {
  std::string bytes;             // the whole entry, or the kept head
  std::uint64_t bytes_read = 0;  // decompressed bytes read from the entry
  bool lone_cr = false;          // a CR not followed by LF
  bool cut = false;              // more bytes were read than kept
};

using EntryRead = std::variant<EntryBytes, gtfs_core::result::FatalError>;

// Reads the whole .txt entry through the decompression guard.
EntryRead read_whole_entry(gtfs_platform::ZipEntryReader reader,
                           const gtfs_platform::ZipEntry& entry, std::uint64_t& archive_total,
                           std::string_view key);

// Reads a large file in chunks under the same guard tests, keeping only its
// first kHeadKeptBytes and stopping after the chunk that passes
// kHeadReadLimit. A CR that is the last byte read before that stop is not
// judged; a CR that ends the entry is lone.
EntryRead read_large_file_head(gtfs_platform::ZipEntryReader reader,
                               const gtfs_platform::ZipEntry& entry, std::uint64_t& archive_total,
                               std::string_view key);

}  // namespace gtfs_pipeline::k1_parse
