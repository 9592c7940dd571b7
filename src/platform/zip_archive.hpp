#pragma once
// ZIP container reader over the caller's bytes (nothing is copied): finds the
// end record (Zip64 included), reads the central directory and checks every
// local header at opening, and streams one entry at a time (stored or
// deflate, inflated with ISA-L) with a CRC-32 check at the entry's end.
// Every offset and length read from the archive is checked against the buffer
// before use; the archive bytes must outlive the archive and its readers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gtfs_platform {

// The reader's own description of a failure (English; it reaches the output
// only inside fatal details and messages).
struct ZipError {
  std::string text;
};

// Outcome of one read: the bytes placed in the buffer (0 at the end of the
// entry) or the failure.
struct ZipRead {
  std::size_t bytes = 0;
  std::optional<ZipError> error;
};

inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflate = 8;

// One central-directory entry, sizes and offsets already widened by Zip64.
struct ZipEntry {
  // UTF-8: decoded as UTF-8 (invalid sequences as U+FFFD) when the entry sets
  // the UTF-8 flag, else as code page 437 (ASCII names are unchanged).
  std::string name;
  std::uint16_t flags = 0;  // general-purpose bit flags
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint64_t data_offset = 0;  // first byte of the compressed data
  // Permission bits (mode & 07777) when the entry was made on a Unix-like
  // system and carries a mode; absent otherwise.
  std::optional<std::uint32_t> unix_mode;
};

struct ZipArchive {
  std::span<const std::uint8_t> bytes;  // the caller's buffer
  std::vector<ZipEntry> entries;        // central-directory order
};

using ZipOpen = std::variant<ZipArchive, ZipError>;

// Opens the archive: end record, Zip64 records, every central-directory entry
// and its local header; refuses the archive when any of them is missing,
// malformed or points outside the buffer.
ZipOpen open_zip(std::span<const std::uint8_t> bytes);

// What check_zip learns without keeping the entries.
struct ZipSummary {
  std::uint64_t entry_count = 0;
  std::uint64_t name_bytes = 0;  // total length of the (decoded) entry names
};

// Checks the archive exactly as open_zip does, keeping only counts, so that
// limits can be applied before any per-entry memory is spent.
std::variant<ZipSummary, ZipError> check_zip(std::span<const std::uint8_t> bytes);

// Index of the entry whose name equals name byte for byte; the last one when
// several entries share it (later entries replace earlier ones).
std::optional<std::size_t> find_entry(const ZipArchive& archive, std::string_view name);

// Streams the decompressed bytes of one entry. Fails on corrupt compressed
// data, on compressed data that ends too early, and at the end of the entry
// when the CRC-32 of the bytes delivered differs from the central directory's.
// Once failed it keeps failing with the same error; once ended it returns 0.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();

  // Places up to out.size() bytes in out; an empty out is refused (it could
  // not be told apart from the end of the entry).
  ZipRead read(std::span<char> out);

  struct Inflater;  // ISA-L state, on the heap (it is large)

 private:
  friend std::variant<ZipEntryReader, ZipError> open_entry(const ZipArchive&, std::size_t);
  ZipEntryReader() = default;
  ZipRead finish();
  ZipRead fail(std::string text);

  std::span<const std::uint8_t> data_;  // the entry's compressed bytes
  std::uint16_t method_ = kZipMethodStored;
  std::uint32_t expected_crc_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t consumed_ = 0;  // compressed bytes handed to the decoder
  bool ended_ = false;
  std::optional<ZipError> error_;
  std::unique_ptr<Inflater> inflater_;
};

using ZipEntryOpen = std::variant<ZipEntryReader, ZipError>;

// Opens entry index (central-directory order) for reading; fails for an index
// out of range, an encrypted entry or a compression method other than stored
// and deflate.
ZipEntryOpen open_entry(const ZipArchive& archive, std::size_t index);

}  // namespace gtfs_platform
