/*
 * Reads a text entry through the decompression guard, with the per-entry cap kTxtEntryCap, the
 * entry's compressed size for the ratio test, and archive_total shared with the caller across
 * entries. Any guard or reader error becomes read_fatal for the entry's key. Both readers look for
 * a CR not followed by LF, and count a CR ending the entry as one.
 */
#include "pipeline/k1_parse/archive/entry_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "pipeline/common/decompress_guard.hpp"
#include "pipeline/k1_parse/archive/archive_open.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

namespace guard = gtfs_pipeline::decompress_guard;

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Scans bytes for a CR followed by something other than LF. A CR in the last
// position is left to the caller (pending_cr).
bool has_inner_lone_cr(std::string_view bytes, bool& pending_cr) {
  // Cleared on entry, so a caller must use a value carried from a previous chunk before calling
  // again.
  pending_cr = false;
  std::size_t p = 0;
  // CRLF pairs pass: in "a\r\nb\rc" the CR at 1 is followed by LF, and the CR at 4 is followed by
  // 'c', which returns true.
  while ((p = bytes.find(kCr, p)) != std::string_view::npos) {
    if (p + 1 == bytes.size()) {
      pending_cr = true;
      return false;
    }
    if (bytes[p + 1] != kLf) return true;
    ++p;
  }
  return false;
}

}  // namespace

EntryRead read_whole_entry(gtfs_platform::ZipEntryReader reader,
                           const gtfs_platform::ZipEntry& entry, std::uint64_t& archive_total,
                           std::string_view key) {
  auto g = guard::make_guarded_reader(std::move(reader), archive_total, guard::kTxtEntryCap,
                                      entry.compressed_size);
  EntryBytes out;
  if (const auto err = guard::read_to_end(g, out.bytes, entry.uncompressed_size))
    return read_fatal(g, key, *err);
  out.bytes_read = out.bytes.size();
  bool pending_cr = false;
  // The whole entry is in hand, so a CR as its very last byte is lone.
  out.lone_cr = has_inner_lone_cr(out.bytes, pending_cr) || pending_cr;
  return out;
}

EntryRead read_large_file_head(gtfs_platform::ZipEntryReader reader,
                               const gtfs_platform::ZipEntry& entry, std::uint64_t& archive_total,
                               std::string_view key) {
  auto g = guard::make_guarded_reader(std::move(reader), archive_total, guard::kTxtEntryCap,
                                      entry.compressed_size);
  // Left uninitialised; only the first r.bytes of each read are looked at.
  const auto chunk = std::make_unique_for_overwrite<char[]>(kHeadChunkBytes);
  EntryBytes out;
  out.bytes.reserve(kHeadKeptBytes);
  bool pending_cr = false;  // the previous chunk ended with a CR
  for (;;) {
    const auto r = guard::read(g, std::span<char>(chunk.get(), kHeadChunkBytes));
    if (r.error) return read_fatal(g, key, *r.error);
    if (r.bytes == 0) {
      if (pending_cr) out.lone_cr = true;  // the entry ends with a CR
      break;
    }
    const std::string_view bytes(chunk.get(), r.bytes);
    if (!out.lone_cr) {
      // The carried pending_cr must be tested against this chunk's first byte before
      // has_inner_lone_cr clears it.
      if (pending_cr && bytes.front() != kLf) out.lone_cr = true;
      if (has_inner_lone_cr(bytes, pending_cr)) out.lone_cr = true;
    }
    // Once kHeadKeptBytes are held, keep is 0 and reading goes on only to count bytes and look for
    // a lone CR.
    const std::size_t keep = std::min(kHeadKeptBytes - out.bytes.size(), bytes.size());
    out.bytes.append(bytes.substr(0, keep));
    out.bytes_read += r.bytes;
    // With full 65,536-byte chunks, 256 chunks reach exactly 16,777,216 without passing it, so the
    // 257th is the last one read.
    if (out.bytes_read > kHeadReadLimit) break;
  }
  // Stays false when the whole entry fits in the kept head.
  out.cut = out.bytes_read > out.bytes.size();
  return out;
}

}  // namespace gtfs_pipeline::k1_parse
