#include "pipeline/common/timing.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

namespace gtfs_pipeline::timing {
namespace {

constexpr const char* kQuietVariable = "GTFS_QUIET";

}  // namespace

Timer Timer::start(std::string label) { return Timer(std::move(label), Clock::now()); }

Timer::Timer(std::string label, Clock::time_point start)
    : label_(std::move(label)), start_(start) {}

Timer::Timer(Timer&& other) noexcept
    : label_(std::move(other.label_)), start_(other.start_), active_(other.active_) {
  other.active_ = false;
}

Timer::~Timer() {
  if (!active_ || timing_silenced()) return;
  try {
    const std::string line = timing_line(label_, whole_milliseconds(Clock::now() - start_));
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    // A timing line that cannot be formatted is dropped; the run goes on.
  }
}

std::uint64_t whole_milliseconds(Clock::duration elapsed) {
  if (elapsed < Clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::string timing_line(std::string_view label, std::uint64_t ms) {
  return fmt::format("[timing] {}: {}ms\n", label, ms);
}

bool timing_silenced() { return std::getenv(kQuietVariable) != nullptr; }

}  // namespace gtfs_pipeline::timing
