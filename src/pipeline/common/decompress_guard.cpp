#include "pipeline/common/decompress_guard.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "platform/zip_format.hpp"

namespace gtfs_pipeline::decompress_guard {
namespace {

// Growth step of a whole-entry buffer once its reservation is used up.
constexpr std::size_t kMinGrowth = 65'536;
// Read that tells whether a full buffer has reached the end of the entry.
constexpr std::size_t kProbeSize = 4'096;
static_assert(kProbeSize <= kMinGrowth);

// New length of a full buffer holding `have` bytes: doubled, but not beyond
// the size the central directory claims while that is still ahead.
std::uint64_t grown_size(std::uint64_t have, std::uint64_t size_hint) {
  const std::uint64_t doubled = have + std::max<std::uint64_t>(kMinGrowth, have);
  return std::min(doubled, std::max(size_hint, have + kMinGrowth));
}

// Largest single read of a whole-entry read, so that the caps are tested
// often even when the buffer is large.
constexpr std::size_t kMaxReadChunk = 1'048'576;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

using gtfs_platform::zip_format::saturating_add;

}  // namespace

std::string trip_reason(const GuardState& s) {
  if (const auto* t = std::get_if<EntryCapTrip>(&s))
    return fmt::format("girdi başına açılmış-boyut sınırı aşıldı ({} > {} bayt)", t->got, t->cap);
  if (const auto* t = std::get_if<ArchiveTotalTrip>(&s))
    return fmt::format("arşiv geneli açılmış-boyut sınırı aşıldı ({} > {} bayt)", t->got, t->cap);
  if (const auto* t = std::get_if<RatioTrip>(&s))
    return fmt::format("sıkıştırma oranı {}:1 sınırını aştı (açılmış {}, sıkıştırılmış {} bayt)",
                       t->cap, t->decompressed, t->compressed);
  return std::string();
}

std::string read_error_text(const GuardState& s, std::string_view reader_text) {
  if (!tripped(s)) return std::string(reader_text);
  return fmt::format("{}: {}", kTrippedText, trip_reason(s));
}

GuardState check_caps(const GuardCaps& caps, std::uint64_t compressed_size,
                      std::uint64_t bytes_read, std::uint64_t archive_total) {
  if (bytes_read > caps.entry_cap) return EntryCapTrip{bytes_read, caps.entry_cap};
  if (archive_total > caps.total_cap) return ArchiveTotalTrip{archive_total, caps.total_cap};
  if (bytes_read > caps.ratio_floor) {
    const bool overflows = caps.ratio_max != 0 && compressed_size > kU64Max / caps.ratio_max;
    if (!overflows && bytes_read > compressed_size * caps.ratio_max)
      return RatioTrip{bytes_read, compressed_size, caps.ratio_max};
  }
  return NotTripped{};
}

GuardedReader make_guarded_reader(gtfs_platform::ZipEntryReader inner, std::uint64_t& archive_total,
                                  std::uint64_t entry_cap, std::uint64_t compressed_size) {
  GuardCaps caps;
  caps.entry_cap = entry_cap;
  return GuardedReader{NotTripped{}, std::move(inner), archive_total, caps, compressed_size, 0};
}

gtfs_platform::ZipRead read(GuardedReader& guard, std::span<char> out) {
  const gtfs_platform::ZipError tripped_error{std::string(kTrippedText)};
  if (tripped(guard.state)) return {0, tripped_error};
  gtfs_platform::ZipRead r = guard.inner.read(out);
  if (r.error || r.bytes == 0) return r;
  guard.bytes_read = saturating_add(guard.bytes_read, r.bytes);
  guard.archive_total = saturating_add(guard.archive_total, r.bytes);
  guard.state =
      check_caps(guard.caps, guard.compressed_size, guard.bytes_read, guard.archive_total);
  if (tripped(guard.state)) return {0, tripped_error};
  return r;
}

std::optional<gtfs_platform::ZipError> read_to_end(GuardedReader& guard, std::string& out,
                                                   std::uint64_t size_hint) {
  const std::size_t start = out.size();
  std::size_t filled = start;
  out.resize(start + std::max<std::uint64_t>(std::min(size_hint, kMaxReserve), 1));
  for (;;) {
    std::span<char> room(out.data() + filled, std::min(out.size() - filled, kMaxReadChunk));
    std::array<char, kProbeSize> probe;
    // A full buffer is grown only once more bytes are known to follow.
    const bool full = room.empty();
    if (full) room = probe;
    const gtfs_platform::ZipRead r = read(guard, room);
    if (r.error) {
      out.resize(filled);
      return r.error;
    }
    if (r.bytes == 0) break;
    if (full) {
      out.resize(start + grown_size(filled - start, size_hint));
      std::memcpy(out.data() + filled, probe.data(), r.bytes);
    }
    filled += r.bytes;
  }
  out.resize(filled);
  return std::nullopt;
}

}  // namespace gtfs_pipeline::decompress_guard
