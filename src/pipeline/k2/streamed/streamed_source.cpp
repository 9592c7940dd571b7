/*
 * Implements the byte sources and reopens an archive entry for streaming. MemorySource hands out
 * consecutive views of its slice. GuardedEntrySource fills one fixed buffer per call from the
 * guarded decompressor and keeps the first failure; after that failure it only returns empty
 * views. ByteOrderMarkSkipper reads its inner source's first bytes once, drops them if they form
 * the mark, otherwise hands them out again, and then passes calls through. reopen_entry opens the
 * archive anew from the feed bytes and yields a reader plus sizes, ready to be wrapped in a
 * GuardedEntrySource.
 */
#include "pipeline/k2/streamed/streamed_source.hpp"

#include <algorithm>
#include <utility>

namespace gtfs_pipeline::k2::streamed {
namespace {

// Text of a lookup that finds no entry of the wanted name.
constexpr std::string_view kEntryNotFound = "specified file not found in archive";

}  // namespace

// Views into the caller's memory are returned without copying. Once rest_ is empty, every call
// returns an empty span, which callers take as the end of data.
std::span<const char> MemorySource::next(std::size_t max_bytes) {
  const std::string_view out = rest_.substr(0, std::min(max_bytes, rest_.size()));
  rest_.remove_prefix(out.size());
  return std::span<const char>(out.data(), out.size());
}

// archive_total_ is declared before guard_, so it is already zero when the guard receives it. Each
// source therefore counts only its own entry toward the archive total.
GuardedEntrySource::GuardedEntrySource(gtfs_platform::ZipEntryReader entry,
                                       std::uint64_t compressed_size, const StopFlag* stop)
    : guard_(decompress_guard::make_guarded_reader(
          std::move(entry), archive_total_, decompress_guard::kTxtEntryCap, compressed_size)),
      buffer_(std::make_unique<char[]>(kReadBufferSize)),
      stop_(stop) {}

std::span<const char> GuardedEntrySource::next(std::size_t max_bytes) {
  // The stop flag is checked once per refill. A stop is kept as an error, so failed() turns true
  // and every later call returns empty.
  if (!error_ && stopped(stop_)) error_ = gtfs_platform::ZipError{std::string(kStoppedReadText)};
  if (error_) return {};
  // The returned view points into buffer_ and is overwritten by the next call. A request above
  // kReadBufferSize is cut to the buffer's size.
  const std::span<char> room(buffer_.get(), std::min(max_bytes, kReadBufferSize));
  if (room.empty()) return {};
  const gtfs_platform::ZipRead r = decompress_guard::read(guard_, room);
  if (r.error) {
    error_ =
        gtfs_platform::ZipError{decompress_guard::read_error_text(guard_.state, r.error->text)};
    return {};
  }
  return room.first(r.bytes);
}

std::span<const char> ByteOrderMarkSkipper::next(std::size_t max_bytes) {
  if (!started_) {
    started_ = true;
    // The mark may arrive split over several reads.
    while (head_size_ < head_.size()) {
      const std::span<const char> got = inner_.next(head_.size() - head_size_);
      if (got.empty()) break;
      std::copy(got.begin(), got.end(), head_.begin() + static_cast<std::ptrdiff_t>(head_size_));
      head_size_ += got.size();
    }
    // Only a full match is dropped. A shorter or different start, such as a file of two bytes,
    // stays in head_ and is handed out first by the branch below.
    if (std::string_view(head_.data(), head_size_) == kMark) head_size_ = 0;
  }
  if (head_pos_ < head_size_) {
    const std::size_t n = std::min(max_bytes, head_size_ - head_pos_);
    const std::span<const char> out(head_.data() + head_pos_, n);
    head_pos_ += n;
    return out;
  }
  return inner_.next(max_bytes);
}

std::variant<OpenedEntry, OpenFailure> reopen_entry(const k1_parse::RawFile& file,
                                                    std::span<const std::uint8_t> feed) {
  auto opened = gtfs_platform::open_zip(feed);
  if (auto* e = std::get_if<gtfs_platform::ZipError>(&opened))
    return OpenFailure{OpenFailure::Kind::kArchive, std::move(e->text)};
  const auto& archive = std::get<gtfs_platform::ZipArchive>(opened);
  const std::string_view path = file.entry_path ? *file.entry_path : file.name;
  const auto index = gtfs_platform::find_entry(archive, path);
  // A missing entry gets the fixed text above. Errors from opening the archive or the entry keep
  // the ZIP reader's own text.
  if (!index) return OpenFailure{OpenFailure::Kind::kEntry, std::string(kEntryNotFound)};
  auto entry = gtfs_platform::open_entry(archive, *index);
  if (auto* e = std::get_if<gtfs_platform::ZipError>(&entry))
    return OpenFailure{OpenFailure::Kind::kEntry, std::move(e->text)};
  const gtfs_platform::ZipEntry& meta = archive.entries[*index];
  return OpenedEntry{std::move(std::get<gtfs_platform::ZipEntryReader>(entry)),
                     meta.compressed_size, meta.uncompressed_size};
}

}  // namespace gtfs_pipeline::k2::streamed
