/*
 * Opening runs read_end_record and then walk over the central directory, where read_entry decodes
 * each entry, widens it from the Zip64 extra field and checks its local header. check_zip uses the
 * same walk only to count, while open_zip copies each entry into the archive. open_entry turns one
 * entry into a ZipEntryReader holding a view of its compressed bytes. read then copies or inflates
 * those bytes into the caller's buffer, keeping a running CRC-32 that finish compares with the
 * central directory once the data ends. Every ISA-L call is followed by clearing the upper vector
 * state.
 */
#include "platform/zip_archive.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <fmt/format.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "platform/zip_format.hpp"

namespace gtfs_platform {

using namespace zip_format;

// Defined only here, so the header's unique_ptr holds an incomplete type and the header needs no
// ISA-L declarations.
struct ZipEntryReader::Inflater {
  inflate_state state;
};

namespace {

// Host systems (upper byte of "version made by") whose external attributes
// carry a Unix mode in their upper 16 bits.
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostDarwin = 19;
constexpr std::uint32_t kUnixPermissionMask = 07777;
constexpr unsigned kUnixModeShift = 16;

// Compressed bytes handed to ISA-L per call (its counters are 32-bit).
constexpr std::uint64_t kMaxInflateInput = std::uint64_t{1} << 30;
// avail_out is 32-bit, so each inflate call's output room is capped at this value.
constexpr std::size_t kMaxInflateOutput = std::numeric_limits<std::uint32_t>::max();

// ISA-L's vector routines return with the upper halves of the AVX registers
// still in use. Some processors then slow down every later SSE instruction of
// the thread, which is all scalar floating-point code of this build (the shape
// distances ran twenty times slower); vzeroupper after each call clears that.
#if defined(__x86_64__)
__attribute__((target("avx"))) void zero_upper_avx() { _mm256_zeroupper(); }
void clear_upper_vector_state() {
  if (__builtin_cpu_supports("avx")) zero_upper_avx();
}
#else
void clear_upper_vector_state() {}
#endif

// Continues a CRC-32 from crc over n more bytes; starting from 0 and feeding the bytes in order
// gives the CRC of the whole entry.
std::uint32_t crc_update(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  const std::uint32_t next = crc32_gzip_refl(crc, data, n);
  clear_upper_vector_state();
  return next;
}

int inflate_and_clear(inflate_state& s) {
  const int rc = isal_inflate(&s);
  clear_upper_vector_state();
  return rc;
}

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string cp437_to_utf8(std::span<const std::uint8_t> raw) {
  std::string out;
  out.reserve(raw.size());
  for (const std::uint8_t b : raw) {
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    const char16_t c = kCp437High[b - 0x80];
    // Table values fit in 16 bits, so each takes two UTF-8 bytes below 0x800 and three otherwise;
    // a value of 0x00E9, for example, gives 0xC3 0xA9.
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string decode_name(std::uint16_t flags, std::span<const std::uint8_t> raw) {
  return (flags & kFlagUtf8Name) != 0 ? utf8_lossy(raw) : cp437_to_utf8(raw);
}

// Codes not listed keep their number in the text.
std::string inflate_error_text(int rc) {
  switch (rc) {
    case ISAL_INVALID_BLOCK:
      return "invalid block";
    case ISAL_INVALID_SYMBOL:
      return "invalid symbol";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance";
    default:
      return fmt::format("decoder error {}", rc);
  }
}

ZipError error(std::string text) { return ZipError{std::move(text)}; }

// Entry count and central-directory offset, held in 64 bits so the Zip64 values can replace the
// 16- and 32-bit ones.
struct EndRecord {
  std::uint64_t entry_count = 0;
  std::uint64_t cd_offset = 0;
};

std::variant<EndRecord, ZipError> read_end_record(std::span<const std::uint8_t> b) {
  const auto eocd = find_eocd(b);
  if (!eocd) return error("end of central directory record not found");
  const std::uint64_t p = *eocd;
  EndRecord end{le16(b, p + kEocdTotalEntries), le32(b, p + kEocdCdOffset)};
  // If any field of the classic record holds its marker value, the real values sit in the Zip64
  // record. This includes the disk and size fields, which are not read anywhere else.
  const bool zip64 = le16(b, p + kEocdDiskNumber) == kMarker16 ||
                     le16(b, p + kEocdCdDisk) == kMarker16 ||
                     le16(b, p + kEocdDiskEntries) == kMarker16 || end.entry_count == kMarker16 ||
                     le32(b, p + kEocdCdSize) == kMarker32 || end.cd_offset == kMarker32;
  if (!zip64) return end;
  // The Zip64 locator must sit immediately before the classic end record; it gives the absolute
  // offset of the Zip64 end record.
  if (p < kZip64LocatorSize || !has_signature(b, p - kZip64LocatorSize, kZip64LocatorSignature))
    return error("Zip64 end of central directory locator not found");
  const std::uint64_t record = le64(b, p - kZip64LocatorSize + kZip64LocatorRecordOffset);
  // The whole Zip64 record must fit in the buffer and start with its signature.
  if (!fits(b.size(), record, kZip64EocdSize) || le32(b, record) != kZip64EocdSignature)
    return error(fmt::format("Zip64 end of central directory record not found at byte {}", record));
  // Only the count and the offset are taken from the Zip64 record. Both replace the classic
  // values, whether or not those held the marker.
  end.entry_count = le64(b, record + kZip64EocdTotalEntries);
  end.cd_offset = le64(b, record + kZip64EocdCdOffset);
  return end;
}

// Replaces the 32-bit fields that hold the marker by the values of the Zip64
// extra field, in its fixed order; fails when a needed value is absent.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& e, bool size_marker,
                       bool csize_marker, bool offset_marker) {
  std::uint64_t at = 0;
  // Extra data is a run of fields, each a header with an id and a body length; a body that
  // overruns the extra data ends the scan.
  while (fits(extra.size(), at, kExtraHeaderSize)) {
    const std::uint16_t id = le16(extra, at);
    const std::uint16_t len = le16(extra, at + 2);
    const std::uint64_t body = at + kExtraHeaderSize;
    if (!fits(extra.size(), body, len)) break;
    if (id == kZip64ExtraId) {
      std::uint64_t field = body;
      const std::uint64_t end = body + len;
      // Values are present only for the fields whose marker is set, eight bytes each, in this
      // order. With only the offset marked, the first eight bytes of the body are the offset.
      auto take = [&](std::uint64_t& out) {
        if (field + 8 > end) return false;
        out = le64(extra, field);
        field += 8;
        return true;
      };
      if (size_marker && !take(e.uncompressed_size)) return false;
      if (csize_marker && !take(e.compressed_size)) return false;
      if (offset_marker && !take(e.local_header_offset)) return false;
      // The first Zip64 field decides the result; any later ones are not read.
      return true;
    }
    at = body + len;
  }
  // Without a Zip64 field the entry is accepted only when no value needed widening.
  return !size_marker && !csize_marker && !offset_marker;
}

// Reads the central-directory entry at cursor and checks its local header;
// on success fills entry (name included) and moves cursor past the entry.
std::optional<ZipError> read_entry(std::span<const std::uint8_t> b, std::uint64_t index,
                                   std::uint64_t& cursor, ZipEntry& e) {
  const std::size_t n = b.size();
  if (!fits(n, cursor, kCentralHeaderSize) || le32(b, cursor) != kCentralSignature)
    return error(fmt::format("central directory entry {} not found at byte {}", index, cursor));
  const std::uint64_t c = cursor;
  const std::uint16_t made_by = le16(b, c + kCentralVersionMadeBy);
  e.flags = le16(b, c + kCentralFlags);
  e.method = le16(b, c + kCentralMethod);
  e.crc32 = le32(b, c + kCentralCrc);
  e.compressed_size = le32(b, c + kCentralCompressedSize);
  e.uncompressed_size = le32(b, c + kCentralUncompressedSize);
  const std::uint64_t name_len = le16(b, c + kCentralNameLength);
  const std::uint64_t extra_len = le16(b, c + kCentralExtraLength);
  const std::uint64_t comment_len = le16(b, c + kCentralCommentLength);
  const std::uint32_t external = le32(b, c + kCentralExternalAttributes);
  e.local_header_offset = le32(b, c + kCentralLocalOffset);
  const std::uint64_t name_at = c + kCentralHeaderSize;
  // Name, extra field and comment follow the fixed header one after another and must all fit
  // before any of them is read.
  if (!fits(n, name_at, name_len + extra_len + comment_len))
    return error(fmt::format("central directory entry {} runs past the end of the archive", index));
  e.name = decode_name(e.flags, b.subspan(name_at, name_len));
  const auto extra = b.subspan(name_at + name_len, extra_len);
  // The markers are tested on the 32-bit values just read, before any of them is widened.
  if (!apply_zip64_extra(extra, e, e.uncompressed_size == kMarker32, e.compressed_size == kMarker32,
                         e.local_header_offset == kMarker32))
    return error(fmt::format("Zip64 extended information missing for '{}'", e.name));
  const std::uint8_t host = static_cast<std::uint8_t>(made_by >> 8);
  // External attributes 0x81A40000, for example, give a mode of 0x81A4, which is kept as octal
  // 0644 once masked.
  const std::uint32_t mode = external >> kUnixModeShift;
  // Reset because walk reuses one ZipEntry for every entry; every other field is overwritten on
  // success, but this one would otherwise carry over. A mode of zero counts as absent.
  e.unix_mode = std::nullopt;
  if ((host == kHostUnix || host == kHostDarwin) && mode != 0)
    e.unix_mode = mode & kUnixPermissionMask;

  const std::uint64_t lho = e.local_header_offset;
  if (!fits(n, lho, kLocalHeaderSize) || le32(b, lho) != kLocalSignature)
    return error(fmt::format("local header of '{}' not found at byte {}", e.name, lho));
  // The data offset is computed from the local header's own name and extra lengths, not from the
  // central directory's.
  const std::uint64_t local_var =
      std::uint64_t{le16(b, lho + kLocalNameLength)} + le16(b, lho + kLocalExtraLength);
  if (!fits(n, lho + kLocalHeaderSize, local_var))
    return error(fmt::format("local header of '{}' runs past the end of the archive", e.name));
  e.data_offset = lho + kLocalHeaderSize + local_var;
  // Checked with the compressed size after widening, so the slice open_entry takes lies inside the
  // buffer.
  if (!fits(n, e.data_offset, e.compressed_size))
    return error(fmt::format("data of '{}' runs past the end of the archive", e.name));
  // The next entry starts after this one's variable parts; the local header has no effect on the
  // cursor.
  cursor = name_at + name_len + extra_len + comment_len;
  return std::nullopt;
}

// Walks every central-directory entry, handing each to visit(const ZipEntry&).
template <class Visit>
std::optional<ZipError> walk(std::span<const std::uint8_t> b, const EndRecord& end, Visit&& visit) {
  std::uint64_t cursor = end.cd_offset;
  // visit receives this one reused entry, so a visitor that keeps it must copy it.
  ZipEntry e;
  // The count comes from the end record. A count larger than the directory holds fails once
  // read_entry finds no signature at the cursor.
  for (std::uint64_t i = 0; i < end.entry_count; ++i) {
    if (auto err = read_entry(b, i, cursor, e)) return err;
    visit(e);
  }
  return std::nullopt;
}

// Entries can never be more than the central-directory bytes allow.
std::uint64_t plausible_count(std::span<const std::uint8_t> b, const EndRecord& end) {
  const std::uint64_t room = end.cd_offset <= b.size() ? b.size() - end.cd_offset : 0;
  // This only sizes the reservation. A claimed count of four billion over 1,000 directory bytes
  // reserves at most 1000 / kCentralHeaderSize entries, while walk still tries the claimed count.
  // An offset past the buffer leaves no room and reserves nothing.
  return std::min(end.entry_count, room / kCentralHeaderSize);
}

}  // namespace

std::variant<ZipSummary, ZipError> check_zip(std::span<const std::uint8_t> bytes) {
  auto end = read_end_record(bytes);
  if (auto* err = std::get_if<ZipError>(&end)) return std::move(*err);
  ZipSummary summary;
  // Names are decoded while counting, so name_bytes is their UTF-8 length. For code page 437 names
  // this can exceed the stored length.
  auto err = walk(bytes, std::get<EndRecord>(end), [&](const ZipEntry& e) {
    ++summary.entry_count;
    summary.name_bytes += e.name.size();
  });
  if (err) return std::move(*err);
  return summary;
}

ZipOpen open_zip(std::span<const std::uint8_t> bytes) {
  auto end = read_end_record(bytes);
  if (auto* err = std::get_if<ZipError>(&end)) return std::move(*err);
  const EndRecord& rec = std::get<EndRecord>(end);
  ZipArchive archive;
  archive.bytes = bytes;
  // Bounding the reservation by the buffer keeps an oversized count from causing a huge allocation
  // before the walk fails.
  archive.entries.reserve(plausible_count(bytes, rec));
  auto err = walk(bytes, rec, [&](const ZipEntry& e) { archive.entries.push_back(e); });
  if (err) return std::move(*err);
  return archive;
}

std::optional<std::size_t> find_entry(const ZipArchive& archive, std::string_view name) {
  // Scans from the end so the last entry with the name wins; each call is linear in the number of
  // entries.
  for (std::size_t i = archive.entries.size(); i-- > 0;)
    if (archive.entries[i].name == name) return i;
  return std::nullopt;
}

ZipEntryOpen open_entry(const ZipArchive& archive, std::size_t index) {
  if (index >= archive.entries.size())
    return error(
        fmt::format("entry index {} out of range ({} entries)", index, archive.entries.size()));
  const ZipEntry& e = archive.entries[index];
  // The checks run in this order: index, encryption flag, method, then data range.
  if ((e.flags & kFlagEncrypted) != 0) return error(fmt::format("'{}' is encrypted", e.name));
  if (e.method != kZipMethodStored && e.method != kZipMethodDeflate)
    return error(fmt::format("'{}' uses unsupported compression method {}", e.name, e.method));
  // The archive checked this range when it was opened; check again for an
  // archive record assembled by hand.
  if (!fits(archive.bytes.size(), e.data_offset, e.compressed_size))
    return error(fmt::format("data of '{}' runs past the end of the archive", e.name));
  ZipEntryReader r;
  // The reader keeps a view into the archive's buffer, not a copy, and starts with a CRC of 0 and
  // no inflater.
  r.data_ = archive.bytes.subspan(e.data_offset, e.compressed_size);
  r.method_ = e.method;
  r.expected_crc_ = e.crc32;
  return r;
}

// Defaulted here, where Inflater is complete, because unique_ptr<Inflater> needs the full type to
// destroy it.
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

// Storing the error makes every later read return it with zero bytes.
ZipRead ZipEntryReader::fail(std::string text) {
  error_ = ZipError{std::move(text)};
  return ZipRead{0, error_};
}

// ended_ is set first so that a good end returns 0 on every later call. A mismatch also sets
// error_, which read checks before ended_, so the mismatch keeps being reported.
ZipRead ZipEntryReader::finish() {
  ended_ = true;
  if (crc_ != expected_crc_)
    return fail(fmt::format("CRC-32 mismatch (central directory {:08x}, data {:08x})",
                            expected_crc_, crc_));
  return ZipRead{};
}

ZipRead ZipEntryReader::read(std::span<char> out) {
  if (error_) return ZipRead{0, error_};
  if (out.empty()) return ZipRead{0, ZipError{"read buffer is empty"}};
  if (ended_) return ZipRead{};
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());

  if (method_ == kZipMethodStored) {
    // Stored data is copied as it is. A 10-byte entry read with a 4-byte buffer yields 4, 4 and 2
    // bytes, then 0 once finish has checked the CRC.
    const std::uint64_t left = data_.size() - consumed_;
    if (left == 0) return finish();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size()));
    std::memcpy(dst, data_.data() + consumed_, n);
    consumed_ += n;
    crc_ = crc_update(crc_, dst, n);
    return ZipRead{n, std::nullopt};
  }

  if (!inflater_) {
    // Made on first read: the walk opens every entry but reads few of them,
    // and the state is large. isal_inflate_init sets every field it uses.
    inflater_.reset(new Inflater);
    isal_inflate_init(&inflater_->state);
    // Raw deflate, with no zlib or gzip wrapper around the stream.
    inflater_->state.crc_flag = ISAL_DEFLATE;
  }
  inflate_state& s = inflater_->state;
  // A buffer larger than the 32-bit limit is only partly filled on each call.
  const std::size_t room = std::min(out.size(), kMaxInflateOutput);
  for (;;) {
    // The decoder has seen the final block, so the entry ends here and its CRC is checked.
    if (s.block_state == ISAL_BLOCK_FINISH) return finish();
    // Input is refilled only once the decoder has taken all of the previous chunk, at most 1 GiB
    // at a time. consumed_ counts bytes handed over, not bytes decoded.
    if (s.avail_in == 0 && consumed_ < data_.size()) {
      const std::uint64_t chunk =
          std::min<std::uint64_t>(data_.size() - consumed_, kMaxInflateInput);
      s.next_in = const_cast<std::uint8_t*>(data_.data() + consumed_);
      s.avail_in = static_cast<std::uint32_t>(chunk);
      consumed_ += chunk;
    }
    // Kept to tell whether a call that produced no output still consumed input.
    const std::uint32_t in_before = s.avail_in;
    s.next_out = dst;
    s.avail_out = static_cast<std::uint32_t>(room);
    const int rc = inflate_and_clear(s);
    const std::size_t n = room - s.avail_out;
    // On a decoder error, the output of that call is dropped and the reader stays failed.
    if (rc < 0) return fail(fmt::format("invalid deflate data: {}", inflate_error_text(rc)));
    // Returns as soon as there is any output, with the CRC updated over exactly the bytes
    // delivered.
    if (n > 0) {
      crc_ = crc_update(crc_, dst, n);
      return ZipRead{n, std::nullopt};
    }
    // The last block ended without new output, so the next pass reaches finish.
    if (s.block_state == ISAL_BLOCK_FINISH) continue;
    const bool input_left = s.avail_in > 0 || consumed_ < data_.size();
    // No output and not finished: with no input left, the stream was cut short. With input left
    // but none consumed, the decoder is stuck. Otherwise it consumed input without producing
    // output, and the loop calls it again.
    if (!input_left) return fail("compressed data ends before the end of the deflate stream");
    if (s.avail_in == in_before) return fail("deflate stream makes no progress");
  }
}

}  // namespace gtfs_platform
