#pragma once
// Byte sources of the streamed large-file reading: an archive entry reopened
// and decompressed through the decompression guard, or a slice of memory.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "pipeline/common/decompress_guard.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "platform/zip_archive.hpp"

namespace gtfs_pipeline::k2::streamed {

// Bytes taken from an archive entry per refill.
inline constexpr std::size_t kReadBufferSize = 65'536;

// Set by the owner of a read whose result is no longer wanted: the read then
// fails at its next refill instead of going on to the end of the entry.
using StopFlag = std::atomic<bool>;
// The error text of a stopped read; nobody reports it.
inline constexpr std::string_view kStoppedReadText = "read stopped";

// Whether `stop` is given and set.
inline bool stopped(const StopFlag* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Where the record reader takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next bytes, at most max_bytes (> 0) of them; empty at the end of the
  // data and after a read error. The view stays valid until the next call.
  virtual std::span<const char> next(std::size_t max_bytes) = 0;
  // A read failed: the data ended early (never true for memory).
  virtual bool failed() const { return false; }
};

// A slice of memory, handed out in place without copying.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
  std::span<const char> next(std::size_t max_bytes) override;

 private:
  std::string_view rest_;
};

// One archive entry decompressed through the decompression guard with the
// caps of a large text file; the archive total counts this entry only.
// Keeps the first read error (CRC mismatch, corrupt data, guard trip, stop).
class GuardedEntrySource final : public ByteSource {
 public:
  GuardedEntrySource(gtfs_platform::ZipEntryReader entry, std::uint64_t compressed_size,
                     const StopFlag* stop = nullptr);
  GuardedEntrySource(const GuardedEntrySource&) = delete;
  GuardedEntrySource& operator=(const GuardedEntrySource&) = delete;

  std::span<const char> next(std::size_t max_bytes) override;
  bool failed() const override { return error_.has_value(); }
  // The reader's own text of the first failed read.
  const std::optional<gtfs_platform::ZipError>& error() const { return error_; }

 private:
  std::uint64_t archive_total_ = 0;  // the guard counts into this
  decompress_guard::GuardedReader guard_;
  std::unique_ptr<char[]> buffer_;
  const StopFlag* stop_;  // not owned; may be null
  std::optional<gtfs_platform::ZipError> error_;
};

// The inner source's bytes without a UTF-8 byte-order mark at their start,
// so that the first header field of a file saved with one reads as written.
class ByteOrderMarkSkipper final : public ByteSource {
 public:
  explicit ByteOrderMarkSkipper(ByteSource& inner) : inner_(inner) {}
  std::span<const char> next(std::size_t max_bytes) override;
  bool failed() const override { return inner_.failed(); }

 private:
  static constexpr std::string_view kMark = "\xEF\xBB\xBF";
  ByteSource& inner_;  // not owned; outlives this source
  bool started_ = false;
  std::array<char, kMark.size()> head_{};  // the first bytes when they are no mark
  std::size_t head_size_ = 0;
  std::size_t head_pos_ = 0;
};

struct OpenedEntry {
  gtfs_platform::ZipEntryReader reader;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // as the central directory claims
};

struct OpenFailure {
  enum class Kind { kArchive, kEntry };
  Kind kind = Kind::kArchive;
  std::string text;  // the ZIP reader's description
};

// Opens the archive again and the file's entry in it, looked up by the
// RawFile's entry path when it has one, else by its name.
std::variant<OpenedEntry, OpenFailure> reopen_entry(const k1_parse::RawFile& file,
                                                    std::span<const std::uint8_t> feed);

}  // namespace gtfs_pipeline::k2::streamed
