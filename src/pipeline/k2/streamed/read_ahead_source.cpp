/*
 * A background thread reads the inner source and queues owned copies of its pieces while fewer
 * than kReadAheadBytes are waiting; next hands these bytes out in order through current_, waking
 * the thread whenever it takes a piece. The end, a read failure or a thrown exception is recorded
 * under the mutex and reaches the reader only after every queued byte.
 */
#include "pipeline/k2/streamed/read_ahead_source.hpp"

#include <algorithm>
#include <utility>

namespace gtfs_pipeline::k2::streamed {

ReadAheadSource::ReadAheadSource(ByteSource& inner)
    : inner_(inner), thread_([this] { take_ahead(); }) {}

ReadAheadSource::~ReadAheadSource() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // join waits until a read already in progress returns, before the members that read uses are
  // destroyed.
  thread_.join();
}

void ReadAheadSource::take_ahead() {
  try {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // The limit is checked before reading, so the queue can exceed it by one piece.
        changed_.wait(lock, [&] { return stopping_ || ahead_bytes_ < kReadAheadBytes; });
        if (stopping_) return;
      }
      const std::span<const char> got = inner_.next(kReadBufferSize);
      std::string piece(got.begin(), got.end());
      const bool failed = got.empty() && inner_.failed();
      {
        const std::lock_guard lock(mutex_);
        if (piece.empty()) {
          ended_ = true;
          failed_ = failed;
        } else {
          ahead_bytes_ += piece.size();
          ahead_.push_back(std::move(piece));
        }
      }
      changed_.notify_all();
      if (got.empty()) return;
    }
  } catch (...) {
    {
      const std::lock_guard lock(mutex_);
      thrown_ = std::current_exception();
      ended_ = true;
    }
    changed_.notify_all();
  }
}

std::span<const char> ReadAheadSource::next(std::size_t max_bytes) {
  if (max_bytes == 0) return {};
  if (handed_ == current_.size()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ahead_.empty() || ended_; });
    if (ahead_.empty()) {
      if (thrown_) std::rethrow_exception(thrown_);
      return {};
    }
    current_ = std::move(ahead_.front());
    ahead_.pop_front();
    ahead_bytes_ -= current_.size();
    handed_ = 0;
    lock.unlock();
    // Taking a piece lowers ahead_bytes_, which may release the waiting thread.
    changed_.notify_all();
  }
  const std::size_t n = std::min(max_bytes, current_.size() - handed_);
  const std::span<const char> out(current_.data() + handed_, n);
  handed_ += n;
  return out;
}

bool ReadAheadSource::failed() const {
  const std::lock_guard lock(mutex_);
  return failed_ && ahead_.empty() && handed_ == current_.size();
}

}  // namespace gtfs_pipeline::k2::streamed
