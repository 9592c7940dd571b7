/*
 * build lays an archive out in the usual ZIP order: for each entry a local header, its payload and
 * an optional data descriptor, then the central directory, then, when asked or when the entry
 * count needs it, a Zip64 end record and locator, and last the classic end record with its
 * comment. Each Entry and Options field left empty takes the value a sound archive would have,
 * while a set field is written exactly as given, so a test can make one field disagree with the
 * rest. Built returns the bytes with the offset of every record, which tests compare with what the
 * reader parses.
 */
#pragma once
// Writes ZIP archives for tests: stored and deflated entries, Zip64 records,
// data descriptors, and every field that a test may want to get wrong.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace zip_test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kHostDos = 0x0014;   // MS-DOS, version 2.0
inline constexpr std::uint16_t kHostUnix = 0x0314;  // Unix, version 2.0

// Whether a data descriptor follows the payload, and whether it opens with its signature.
enum class Descriptor { None, WithSignature, WithoutSignature };

struct Entry {
  std::string name = {};
  std::string data = {};
  bool deflate = false;
  std::uint16_t flags = 0;
  std::optional<std::uint16_t> method = std::nullopt;  // written method (default from deflate)
  std::optional<std::string> raw_compressed = std::nullopt;  // written verbatim as the entry's data
  std::optional<std::uint32_t> crc = std::nullopt;           // CRC written (default: the real one)
  std::optional<std::uint64_t> cd_compressed = std::nullopt;  // central-directory overrides
  std::optional<std::uint64_t> cd_uncompressed = std::nullopt;
  std::optional<std::uint32_t> local_compressed = std::nullopt;  // local-header overrides
  std::optional<std::uint32_t> local_uncompressed = std::nullopt;
  std::optional<std::uint32_t> local_offset =
      std::nullopt;    // central directory's local-header offset
  bool zip64 = false;  // sizes and offset as markers plus the Zip64 extra field
  std::uint16_t version_made_by = kHostDos;
  std::uint32_t external_attributes = 0;
  Descriptor descriptor = Descriptor::None;
  std::optional<std::uint32_t> descriptor_crc = std::nullopt;  // descriptor overrides
  std::optional<std::uint32_t> descriptor_compressed = std::nullopt;
};

struct Options {
  std::optional<std::uint64_t> entry_count = std::nullopt;  // written entry count
  std::optional<std::uint64_t> cd_offset = std::nullopt;    // written central-directory offset
  std::string comment = {};
  bool zip64_eocd = false;  // also forced by more than 65,534 entries
  bool zip64_locator = true;
};

struct Built {
  Bytes bytes = {};
  std::vector<std::uint64_t> local_offsets = {};
  std::vector<std::uint64_t> central_offsets = {};
  std::uint64_t cd_offset = 0;
  // One past the last central entry; cd_end - cd_offset is the directory size written into the end
  // records.
  std::uint64_t cd_end = 0;
  std::uint64_t eocd = 0;
};

// ISA-L's gzip CRC-32 started from 0, the same CRC-32 that ZIP records; tests compare it with the
// crc32 the reader parses.
inline std::uint32_t crc32_of(std::string_view s) {
  return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Raw deflate of s (ISA-L, level 1).
inline std::string deflate_raw(std::string_view s) {
  isal_zstream z;
  isal_deflate_init(&z);
  // Level 1 needs a work buffer of ISAL_DEF_LVL1_DEFAULT bytes that stays alive while isal_deflate
  // runs.
  std::vector<std::uint8_t> level_buf(ISAL_DEF_LVL1_DEFAULT);
  z.level = 1;
  z.level_buf = level_buf.data();
  z.level_buf_size = static_cast<std::uint32_t>(level_buf.size());
  z.end_of_stream = 1;
  z.flush = NO_FLUSH;
  z.gzip_flag = IGZIP_DEFLATE;
  z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<std::uint32_t>(s.size());
  // Starts at half the input plus 1 KiB; the loop doubles the buffer whenever it is full.
  std::string out(s.size() / 2 + 1024, '\0');
  std::size_t used = 0;
  // All input is given at once with end_of_stream set, so each call only needs output room; the
  // loop ends when the stream reaches ZSTATE_END, and used grows by the room each call consumed,
  // before minus what is left.
  while (z.internal_state.state != ZSTATE_END) {
    if (used == out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    z.avail_out = static_cast<std::uint32_t>(out.size() - used);
    const std::uint32_t before = z.avail_out;
    if (isal_deflate(&z) != COMP_OK) throw std::runtime_error("isal_deflate failed");
    used += before - z.avail_out;
  }
  out.resize(used);
  return out;
}

namespace detail {
// Little-endian, low byte first, keeping only the low 16 bits: 0x12345 is written as 0x45, 0x23.
inline void put16(Bytes& b, std::uint64_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint64_t v) {
  put16(b, v & 0xFFFF);
  put16(b, (v >> 16) & 0xFFFF);
}
inline void put64(Bytes& b, std::uint64_t v) {
  put32(b, v & 0xFFFFFFFF);
  put32(b, v >> 32);
}
inline void put(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
// Clamps sizes and offsets to 32 bits: values up to 0xFFFFFFFE pass unchanged and larger ones
// become 0xFFFFFFFF, the same marker value the zip64 option writes.
inline std::uint32_t low32(std::uint64_t v) { return v > 0xFFFFFFFE ? 0xFFFFFFFF : v; }
}  // namespace detail

inline Built build(const std::vector<Entry>& entries, const Options& options = {}) {
  using namespace detail;
  Built out;
  Bytes& b = out.bytes;
  std::vector<std::string> payloads;
  payloads.reserve(entries.size());
  for (const Entry& e : entries) {
    // raw_compressed wins over deflate, and data still supplies the CRC and the uncompressed size,
    // so a broken payload can sit behind headers that describe the intended text.
    std::string payload = e.raw_compressed ? *e.raw_compressed
                          : e.deflate      ? deflate_raw(e.data)
                                           : e.data;
    const std::uint32_t crc = e.crc.value_or(crc32_of(e.data));
    // 8 for deflate and 0 for stored; an explicit method changes only the number written, not how
    // the payload is encoded.
    const std::uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
    out.local_offsets.push_back(b.size());
    put32(b, 0x04034b50);
    put16(b, 20);
    put16(b, e.flags);
    put16(b, method);
    put32(b, 0);  // time and date
    put32(b, crc);
    put32(b, e.local_compressed.value_or(detail::low32(payload.size())));
    put32(b, e.local_uncompressed.value_or(detail::low32(e.data.size())));
    put16(b, e.name.size());
    // The local header never carries an extra field, even for zip64 entries; the 64-bit values go
    // only into the central directory.
    put16(b, 0);
    put(b, e.name);
    put(b, payload);
    // Descriptor sizes are 32-bit, and the uncompressed size written there has no override.
    if (e.descriptor != Descriptor::None) {
      if (e.descriptor == Descriptor::WithSignature) put32(b, 0x08074b50);
      put32(b, e.descriptor_crc.value_or(crc));
      put32(b, e.descriptor_compressed.value_or(payload.size()));
      put32(b, e.data.size());
    }
    payloads.push_back(std::move(payload));
  }
  out.cd_offset = b.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // Central values default to the real payload size, data size and local offset, and each can be
    // overridden separately from the local header.
    const std::uint64_t csize = e.cd_compressed.value_or(payloads[i].size());
    const std::uint64_t usize = e.cd_uncompressed.value_or(e.data.size());
    const std::uint64_t offset = e.local_offset.value_or(out.local_offsets[i]);
    Bytes extra;
    // The Zip64 extended-information field, tag 1, holds 24 bytes: uncompressed size, compressed
    // size, then local-header offset.
    if (e.zip64) {
      put16(extra, 0x0001);
      put16(extra, 24);
      put64(extra, usize);
      put64(extra, csize);
      put64(extra, offset);
    }
    out.central_offsets.push_back(b.size());
    put32(b, 0x02014b50);
    put16(b, e.version_made_by);
    put16(b, 20);
    put16(b, e.flags);
    put16(b, e.method.value_or(e.deflate ? 8 : 0));
    put32(b, 0);
    put32(b, e.crc.value_or(crc32_of(e.data)));
    // A zip64 entry writes 0xFFFFFFFF in all three fields so the reader must use the extra field;
    // otherwise low32 applies, and an override of 0xFFFFFFFF without zip64 yields a marker with no
    // extra field.
    put32(b, e.zip64 ? 0xFFFFFFFF : low32(csize));
    put32(b, e.zip64 ? 0xFFFFFFFF : low32(usize));
    put16(b, e.name.size());
    put16(b, extra.size());
    put16(b, 0);  // comment
    put16(b, 0);  // disk
    put16(b, 0);  // internal attributes
    put32(b, e.external_attributes);
    put32(b, e.zip64 ? 0xFFFFFFFF : low32(offset));
    put(b, e.name);
    b.insert(b.end(), extra.begin(), extra.end());
  }
  out.cd_end = b.size();
  const std::uint64_t count = options.entry_count.value_or(entries.size());
  const std::uint64_t cd_offset = options.cd_offset.value_or(out.cd_offset);
  const std::uint64_t cd_size = out.cd_end - out.cd_offset;
  // 0xFFFF or more entries cannot fit the 16-bit counts of the classic record, so the Zip64 record
  // is written then as well.
  const bool zip64 = options.zip64_eocd || count >= 0xFFFF;
  if (zip64) {
    const std::uint64_t record = b.size();
    put32(b, 0x06064b50);
    // 44 counts the bytes after this size field: two 2-byte versions, two 4-byte disk numbers and
    // four 8-byte values.
    put64(b, 44);
    put16(b, 45);
    put16(b, 45);
    put32(b, 0);
    put32(b, 0);
    put64(b, count);
    put64(b, count);
    put64(b, cd_size);
    put64(b, cd_offset);
    // The locator holds the Zip64 record's offset and a disk total of 1; leaving it out lets a
    // test present Zip64 markers the reader cannot follow.
    if (options.zip64_locator) {
      put32(b, 0x07064b50);
      put32(b, 0);
      put64(b, record);
      put32(b, 1);
    }
  }
  out.eocd = b.size();
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  // With Zip64 active every count, size and offset here becomes its all-ones marker, and the real
  // values live only in the Zip64 record.
  put16(b, zip64 ? 0xFFFF : count);
  put16(b, zip64 ? 0xFFFF : count);
  put32(b, zip64 ? 0xFFFFFFFF : low32(cd_size));
  put32(b, zip64 ? 0xFFFFFFFF : low32(cd_offset));
  // The length field is 16 bits, so put16 keeps only the low bits of a longer comment's size.
  put16(b, options.comment.size());
  put(b, options.comment);
  return out;
}

// The span refers to built.bytes, so built must outlive it.
inline std::span<const std::uint8_t> view(const Built& built) { return built.bytes; }

}  // namespace zip_test
