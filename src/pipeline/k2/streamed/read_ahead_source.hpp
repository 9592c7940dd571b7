#pragma once
// A byte source read ahead on a thread of its own: an entry inflates while
// the records already inflated are checked.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::streamed {

// Bytes taken from the inner source ahead of the reader, at most.
inline constexpr std::size_t kReadAheadBytes = 8 * 1'048'576;
// Entries smaller than this are read in turn: a thread would cost more.
inline constexpr std::uint64_t kReadAheadMinEntryBytes = 1'048'576;

// Hands out the inner source's bytes in the same order, up to its end or its
// failure (failed() once every byte before it is handed out), while a thread
// of its own takes the next ones from it. The inner source is only touched
// by that thread until the end has been handed out (or this source is gone);
// an exception it throws is thrown by next(). Calls come from one thread.
class ReadAheadSource final : public ByteSource {
 public:
  explicit ReadAheadSource(ByteSource& inner);
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;
  ~ReadAheadSource() override;

  std::span<const char> next(std::size_t max_bytes) override;
  bool failed() const override;

 private:
  void take_ahead();

  ByteSource& inner_;  // not owned; outlives this source
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> ahead_;  // pieces taken, not yet handed out
  std::size_t ahead_bytes_ = 0;
  bool ended_ = false;   // the inner source has no further byte
  bool failed_ = false;  // ... because a read failed
  bool stopping_ = false;
  std::exception_ptr thrown_;
  std::string current_;  // the piece being handed out
  std::size_t handed_ = 0;
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace gtfs_pipeline::k2::streamed
