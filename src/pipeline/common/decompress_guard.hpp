#pragma once
// Decompression guard: every archive entry is read through a GuardedReader,
// which caps the decompressed bytes of the entry, of all entries read by the
// stage together, and the compression ratio of large entries. Each cap trips
// only when strictly exceeded; a tripped guard stays tripped.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/zip_archive.hpp"

namespace gtfs_pipeline::decompress_guard {

inline constexpr std::uint64_t kTxtEntryCap = 12'884'901'888;      // 12 GiB per .txt entry
inline constexpr std::uint64_t kGeojsonEntryCap = 67'108'864;      // 64 MiB for locations.geojson
inline constexpr std::uint64_t kArchiveTotalCap = 17'179'869'184;  // 16 GiB per stage
inline constexpr std::uint64_t kRatioFloor = 16'777'216;           // ratio applies beyond 16 MiB
inline constexpr std::uint64_t kRatioMax = 100;
// Whole-entry buffers are reserved from the central directory's size, never
// more than this up front.
inline constexpr std::uint64_t kMaxReserve = 67'108'864;

// Error text of every read of a tripped guard.
inline constexpr std::string_view kTrippedText = "decompression guard tripped";

struct NotTripped {
  bool operator==(const NotTripped&) const = default;
};
struct EntryCapTrip {
  std::uint64_t got = 0;  // bytes of this entry
  std::uint64_t cap = 0;  // entry_cap
  bool operator==(const EntryCapTrip&) const = default;
};
struct ArchiveTotalTrip {
  std::uint64_t got = 0;  // archive total
  std::uint64_t cap = 0;  // total_cap
  bool operator==(const ArchiveTotalTrip&) const = default;
};
struct RatioTrip {
  std::uint64_t decompressed = 0;  // bytes of this entry
  std::uint64_t compressed = 0;    // the entry's compressed size
  std::uint64_t cap = 0;           // ratio_max
  bool operator==(const RatioTrip&) const = default;
};
using GuardState = std::variant<NotTripped, EntryCapTrip, ArchiveTotalTrip, RatioTrip>;

inline bool tripped(const GuardState& s) { return !std::holds_alternative<NotTripped>(s); }

// Which cap a tripped guard exceeded, with its numbers ("sıkıştırma oranı
// 100:1 sınırını aştı (açılmış 16842752, sıkıştırılmış 48588 bayt)"); empty
// when not tripped.
std::string trip_reason(const GuardState& s);

// The reader's text of a failed read: kTrippedText followed by the reason
// when the guard tripped, else the inner reader's own text.
std::string read_error_text(const GuardState& s, std::string_view reader_text);

struct GuardCaps {
  std::uint64_t entry_cap = kTxtEntryCap;
  std::uint64_t total_cap = kArchiveTotalCap;
  std::uint64_t ratio_floor = kRatioFloor;
  std::uint64_t ratio_max = kRatioMax;
};

// The three tests, in order, on counts that already include the latest bytes:
// entry bytes over entry_cap, else archive total over total_cap, else entry
// bytes over ratio_floor and over compressed_size * ratio_max (skipped when
// that product overflows 64 bits).
GuardState check_caps(const GuardCaps& caps, std::uint64_t compressed_size,
                      std::uint64_t bytes_read, std::uint64_t archive_total);

struct GuardedReader {
  GuardState state;
  gtfs_platform::ZipEntryReader inner;
  std::uint64_t& archive_total;  // shared by every entry the stage reads
  GuardCaps caps;
  std::uint64_t compressed_size = 0;  // from the central directory
  std::uint64_t bytes_read = 0;       // decompressed bytes delivered by this guard
};

GuardedReader make_guarded_reader(gtfs_platform::ZipEntryReader inner, std::uint64_t& archive_total,
                                  std::uint64_t entry_cap, std::uint64_t compressed_size);

// One guarded read: fails at once with kTrippedText when already tripped;
// otherwise reads from inner (its errors unchanged), counts the bytes into
// bytes_read and archive_total and applies check_caps; a trip records its
// numbers in state and fails this read (its bytes stay counted).
gtfs_platform::ZipRead read(GuardedReader& guard, std::span<char> out);

// Reads the rest of the entry and appends it to out, reserving
// min(size_hint, kMaxReserve) bytes (at least 1) up front. Returns the error of
// the first failed read; out then holds the bytes delivered before it.
std::optional<gtfs_platform::ZipError> read_to_end(GuardedReader& guard, std::string& out,
                                                   std::uint64_t size_hint);

}  // namespace gtfs_pipeline::decompress_guard
