#pragma once
// On-disk layout of the ZIP container (all multi-byte fields little-endian)
// and bounds-checked access to it, shared by the reader and by the archive
// stage's own scans of broken archives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gtfs_platform::zip_format {

inline constexpr std::uint32_t kEocdSignature = 0x06054b50;          // PK 05 06
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;       // PK 01 02
inline constexpr std::uint32_t kLocalSignature = 0x04034b50;         // PK 03 04
inline constexpr std::uint32_t kDescriptorSignature = 0x08074b50;    // PK 07 08
inline constexpr std::uint32_t kZip64EocdSignature = 0x06064b50;     // PK 06 06
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;  // PK 06 07

// End of central directory record (22 bytes plus a comment of up to 65,535).
inline constexpr std::uint64_t kEocdSize = 22;
inline constexpr std::uint64_t kMaxCommentLength = 65'535;
inline constexpr std::uint64_t kEocdSearchWindow = kEocdSize + kMaxCommentLength;  // 65,557
inline constexpr std::uint64_t kEocdDiskNumber = 4;
inline constexpr std::uint64_t kEocdCdDisk = 6;
inline constexpr std::uint64_t kEocdDiskEntries = 8;
inline constexpr std::uint64_t kEocdTotalEntries = 10;
inline constexpr std::uint64_t kEocdCdSize = 12;
inline constexpr std::uint64_t kEocdCdOffset = 16;

// Zip64 locator (just before the end record) and Zip64 end record.
inline constexpr std::uint64_t kZip64LocatorSize = 20;
inline constexpr std::uint64_t kZip64LocatorRecordOffset = 8;
inline constexpr std::uint64_t kZip64EocdSize = 56;
inline constexpr std::uint64_t kZip64EocdTotalEntries = 32;
inline constexpr std::uint64_t kZip64EocdCdSize = 40;
inline constexpr std::uint64_t kZip64EocdCdOffset = 48;

// Central-directory entry header (46 bytes, then name, extra, comment).
inline constexpr std::uint64_t kCentralHeaderSize = 46;
inline constexpr std::uint64_t kCentralVersionMadeBy = 4;
inline constexpr std::uint64_t kCentralFlags = 8;
inline constexpr std::uint64_t kCentralMethod = 10;
inline constexpr std::uint64_t kCentralCrc = 16;
inline constexpr std::uint64_t kCentralCompressedSize = 20;
inline constexpr std::uint64_t kCentralUncompressedSize = 24;
inline constexpr std::uint64_t kCentralNameLength = 28;
inline constexpr std::uint64_t kCentralExtraLength = 30;
inline constexpr std::uint64_t kCentralCommentLength = 32;
inline constexpr std::uint64_t kCentralDiskStart = 34;
inline constexpr std::uint64_t kCentralExternalAttributes = 38;
inline constexpr std::uint64_t kCentralLocalOffset = 42;

// Local file header (30 bytes, then name and extra, then the data).
inline constexpr std::uint64_t kLocalHeaderSize = 30;
inline constexpr std::uint64_t kLocalFlags = 6;
inline constexpr std::uint64_t kLocalCompressedSize = 18;
inline constexpr std::uint64_t kLocalUncompressedSize = 22;
inline constexpr std::uint64_t kLocalNameLength = 26;
inline constexpr std::uint64_t kLocalExtraLength = 28;

// Data descriptor body after its optional signature: CRC-32, sizes.
inline constexpr std::uint64_t kDescriptorBodySize = 12;

// Markers of values held in the Zip64 records instead.
inline constexpr std::uint16_t kMarker16 = 0xFFFF;
inline constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;

// Extra field holding the Zip64 sizes and offset of one entry.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint64_t kExtraHeaderSize = 4;

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;

inline constexpr unsigned kSignatureSize = 4;

// True when [offset, offset + length) lies within a buffer of size bytes
// (no overflow whatever the values).
constexpr bool fits(std::size_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

// offset + length, saturated at the largest 64-bit value.
constexpr std::uint64_t saturating_add(std::uint64_t offset, std::uint64_t length) {
  return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

// Little-endian reads; the caller has checked the range with fits().
std::uint16_t le16(std::span<const std::uint8_t> b, std::uint64_t at);
std::uint32_t le32(std::span<const std::uint8_t> b, std::uint64_t at);
std::uint64_t le64(std::span<const std::uint8_t> b, std::uint64_t at);

// True when the four bytes at `at` exist and hold the signature.
bool has_signature(std::span<const std::uint8_t> b, std::uint64_t at, std::uint32_t signature);

// Position of the end record's signature: searched backwards from size - 22
// down to the start of the last 65,557 bytes; the highest hit is taken.
std::optional<std::uint64_t> find_eocd(std::span<const std::uint8_t> b);

// The bytes decoded as UTF-8, each maximal invalid subsequence replaced by
// U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace gtfs_platform::zip_format
