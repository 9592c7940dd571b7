/*
 * Opens a ZIP archive held in memory and turns each failure of the container into a FatalError
 * carrying a variant name and parameters. open_archive takes the central-directory summary from
 * check_zip first, so the entry-count and name-byte limits are applied before open_zip builds the
 * archive. A refusal by either call goes to diagnose_unreadable, which walks the raw bytes from
 * the EOCD through the central directory to each local header and names the first part it finds
 * broken. count_stream_header_conflicts re-reads the local headers of an opened archive, and
 * read_fatal and entry_index_fatal shape the failures of later entry opens and reads.
 */
#include "pipeline/k1_parse/archive/archive_open.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/zip_format.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::FatalCode;
using gtfs_core::result::FatalError;
using gtfs_core::result::param;
using gtfs_core::result::variant;
namespace zf = gtfs_platform::zip_format;

// Used in the message and the name parameter when an entry's name bytes run past the end of the
// buffer.
constexpr std::string_view kNameUnreadable = "?";

// Variant "archive", with the reader's text both in the message and as the detail parameter; used
// whenever the bytes give no more precise answer.
FatalError unreadable_generic(std::string_view detail) {
  FatalError e(FatalCode::ZipUnreadable, fmt::format("ZIP arşivi açılamadı: {}", detail));
  return param(variant(std::move(e), "archive"), "detail", detail);
}

// which becomes the variant; the diagnosis comes before the reader's own text, which is also kept
// as the detail parameter.
FatalError unreadable_diagnosed(std::string_view which, const std::string& diagnosis,
                                std::string_view detail) {
  FatalError e(FatalCode::ZipUnreadable,
               fmt::format("ZIP arşivi açılamadı: {}. Kütüphane hatası: {}", diagnosis, detail));
  return param(variant(std::move(e), which), "detail", detail);
}

FatalError resource_limit(std::string_view which, std::uint64_t limit, std::string message) {
  return param(variant(FatalError(FatalCode::ResourceLimit, std::move(message)), which), "limit",
               limit);
}

FatalError decompression_limit(std::string_view which, std::string_view file,
                               const std::string& reason) {
  FatalError e(FatalCode::DecompressionLimit,
               fmt::format("'{}' sıkıştırma koruması sınırını aştı: {}", file, reason));
  return param(variant(std::move(e), which), "file", file);
}

}  // namespace

// Each step that cannot read a structure falls back to the generic result, so a precise variant is
// given only when the bytes up to the broken part read correctly.
FatalError diagnose_unreadable(std::span<const std::uint8_t> bytes, std::string_view detail) {
  const std::uint64_t n = bytes.size();
  const auto eocd = zf::find_eocd(bytes);
  if (!eocd) return unreadable_generic(detail);
  const std::uint64_t p = *eocd;
  const std::uint64_t count = zf::le16(bytes, p + zf::kEocdTotalEntries);
  const std::uint64_t offset = zf::le32(bytes, p + zf::kEocdCdOffset);
  // A marker value means the real count or offset is stored somewhere this walk does not read, so
  // the diagnosis stops at the generic result.
  if (offset == zf::kMarker32 || count == zf::kMarker16) return unreadable_generic(detail);

  if (!zf::has_signature(bytes, offset, zf::kCentralSignature)) {
    FatalError e = unreadable_diagnosed(
        "archive.cd_signature",
        fmt::format("merkez dizin {}. bayta işaret ediyor ama orada merkez dizin imzası yok "
                    "(EOCD {}. baytta okunabildi)",
                    offset, p),
        detail);
    return param(param(std::move(e), "cd_offset", offset), "eocd", p);
  }

  std::uint64_t cursor = offset;
  // Walks exactly the entry count recorded in the EOCD; a directory holding fewer headers than
  // that is reported as truncated at the first one missing.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!zf::has_signature(bytes, cursor, zf::kCentralSignature)) {
      FatalError e = unreadable_diagnosed(
          "archive.cd_truncated",
          fmt::format("merkez dizin {}. bayttan sonra okunamıyor (beklenen girdi sayısı: {})",
                      cursor, count),
          detail);
      return param(param(std::move(e), "cursor", cursor), "entry_count", count);
    }
    // A signature whose fixed header runs past the buffer cannot be read for its lengths, so the
    // result is generic rather than a diagnosis.
    if (!zf::fits(n, cursor, zf::kCentralHeaderSize)) return unreadable_generic(detail);
    const std::uint64_t name_len = zf::le16(bytes, cursor + zf::kCentralNameLength);
    const std::uint64_t extra_len = zf::le16(bytes, cursor + zf::kCentralExtraLength);
    const std::uint64_t comment_len = zf::le16(bytes, cursor + zf::kCentralCommentLength);
    const std::uint64_t local = zf::le32(bytes, cursor + zf::kCentralLocalOffset);
    const std::uint64_t name_at = cursor + zf::kCentralHeaderSize;
    // A marker local offset is not checked, since the real offset is not held in this header.
    if (local != zf::kMarker32 && !zf::has_signature(bytes, local, zf::kLocalSignature)) {
      const std::string name = zf::fits(n, name_at, name_len)
                                   ? zf::utf8_lossy(bytes.subspan(name_at, name_len))
                                   : std::string(kNameUnreadable);
      FatalError e = unreadable_diagnosed(
          "archive.local_header",
          fmt::format("'{}' yerel başlığı {}. bayta göre bozuk (imza yok); EOCD ve merkez dizin "
                      "sağlam, bir önceki girdinin sıkıştırılmış verisi taşmış olabilir",
                      name, local),
          detail);
      return param(param(std::move(e), "name", name), "local_offset", local);
    }
    // The next header follows the fixed part and the three variable fields: for a header at 1000
    // with a 12-byte name and no extra or comment, the next one is at 1000 + kCentralHeaderSize +
    // 12.
    cursor = name_at + name_len + extra_len + comment_len;
  }
  // Reached when every header on the walk carried its signature, including when the EOCD records
  // zero entries.
  return unreadable_diagnosed("archive.entry_data",
                              "EOCD, merkez dizin ve tüm yerel başlıklar yerinde; bozukluk "
                              "girdilerin sıkıştırılmış verisinde olabilir",
                              detail);
}

ArchiveOpen open_archive(std::span<const std::uint8_t> bytes) {
  const auto checked = gtfs_platform::check_zip(bytes);
  if (const auto* err = std::get_if<gtfs_platform::ZipError>(&checked))
    return diagnose_unreadable(bytes, err->text);
  const auto& summary = std::get<gtfs_platform::ZipSummary>(checked);
  // Entry count is tested before name bytes, so an archive over both limits reports zip_entries.
  if (summary.entry_count > kMaxZipEntries)
    return resource_limit(
        "zip_entries", kMaxZipEntries,
        fmt::format("ZIP merkezi dizini {} girdilik güvenlik sınırını aşıyor.", kMaxZipEntries));
  if (summary.name_bytes > kMaxZipNameBytes)
    return resource_limit(
        "zip_metadata", kMaxZipNameBytes,
        fmt::format("ZIP merkezi dizini {} bayt metadata sınırını aşıyor.", kMaxZipNameBytes));
  auto opened = gtfs_platform::open_zip(bytes);
  if (auto* err = std::get_if<gtfs_platform::ZipError>(&opened))
    return diagnose_unreadable(bytes, err->text);
  return std::move(std::get<gtfs_platform::ZipArchive>(opened));
}

// Only entries whose local header sets the data-descriptor flag are judged; each adds one when its
// descriptor is missing or any of CRC-32, compressed size or uncompressed size differs from the
// central directory.
std::uint64_t count_stream_header_conflicts(const gtfs_platform::ZipArchive& archive) {
  const auto bytes = archive.bytes;
  const std::uint64_t n = bytes.size();
  std::uint64_t count = 0;
  for (const auto& e : archive.entries) {
    const std::uint64_t at = e.local_header_offset;
    if (!zf::fits(n, at, zf::kLocalHeaderSize) || zf::le32(bytes, at) != zf::kLocalSignature)
      continue;
    if ((bytes[at + zf::kLocalFlags] & zf::kFlagDataDescriptor) == 0) continue;
    // Sizes too large for the descriptor's 32-bit fields, and local headers holding marker sizes,
    // are skipped because the descriptor would not have this layout.
    if (e.compressed_size > zf::kMarker32 - 1 || e.uncompressed_size > zf::kMarker32 - 1) continue;
    if (zf::le32(bytes, at + zf::kLocalCompressedSize) == zf::kMarker32 ||
        zf::le32(bytes, at + zf::kLocalUncompressedSize) == zf::kMarker32)
      continue;
    const std::uint64_t data = at + zf::kLocalHeaderSize +
                               zf::le16(bytes, at + zf::kLocalNameLength) +
                               zf::le16(bytes, at + zf::kLocalExtraLength);
    // Saturating addition keeps a huge compressed size from wrapping to a small offset; the fits
    // test then fails and the entry is counted.
    std::uint64_t d = zf::saturating_add(data, e.compressed_size);
    if (!zf::fits(n, d, zf::kSignatureSize)) {
      ++count;
      continue;
    }
    // The descriptor's signature is optional and is stepped over only when present; the body then
    // holds CRC-32, compressed and uncompressed size at offsets 0, 4 and 8.
    if (zf::le32(bytes, d) == zf::kDescriptorSignature) d += zf::kSignatureSize;
    if (!zf::fits(n, d, zf::kDescriptorBodySize) || zf::le32(bytes, d) != e.crc32 ||
        zf::le32(bytes, d + 4) != e.compressed_size ||
        zf::le32(bytes, d + 8) != e.uncompressed_size)
      ++count;
  }
  return count;
}

// Trips are tested in the order entry cap, archive total, ratio; a state holding none of them
// means the reader failed on its own, and its text becomes the detail of entry_read.
FatalError read_fatal(const decompress_guard::GuardState& state, std::string_view file,
                      const gtfs_platform::ZipError& error) {
  using namespace decompress_guard;
  if (const auto* t = std::get_if<EntryCapTrip>(&state)) {
    FatalError e = decompression_limit("entry_cap", file, trip_reason(state));
    return param(param(std::move(e), "got", t->got), "cap", t->cap);
  }
  if (const auto* t = std::get_if<ArchiveTotalTrip>(&state)) {
    FatalError e = decompression_limit("total_cap", file, trip_reason(state));
    return param(param(std::move(e), "got", t->got), "cap", t->cap);
  }
  if (const auto* t = std::get_if<RatioTrip>(&state)) {
    FatalError e = decompression_limit("ratio", file, trip_reason(state));
    return param(
        param(param(std::move(e), "decompressed", t->decompressed), "compressed", t->compressed),
        "cap", t->cap);
  }
  FatalError e(FatalCode::ZipUnreadable, fmt::format("'{}' okunamadı: {}", file, error.text));
  return param(param(variant(std::move(e), "entry_read"), "file", file), "detail", error.text);
}

FatalError read_fatal(const decompress_guard::GuardedReader& guard, std::string_view file,
                      const gtfs_platform::ZipError& error) {
  return read_fatal(guard.state, file, error);
}

FatalError entry_index_fatal(std::size_t index, const gtfs_platform::ZipError& error) {
  FatalError e(FatalCode::ZipUnreadable,
               fmt::format("ZIP dosyası okunamadı (index {}): {}", index, error.text));
  // The index is widened to uint64 for the parameter; the reader's text goes into both the message
  // and detail.
  return param(param(variant(std::move(e), "entry_index"), "index", std::uint64_t{index}), "detail",
               error.text);
}

}  // namespace gtfs_pipeline::k1_parse
