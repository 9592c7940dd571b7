#include "pipeline/k2/own_thread_reads.hpp"

#include <utility>

#include <fmt/format.h>

namespace gtfs_pipeline::k2 {
namespace {

using k1_parse::RawFile;

constexpr std::string_view kFileSuffix = ".txt";
// Entries larger than this (as the archive claims) are read from the start of
// the per-file stage. Starting early pays where the archive stage takes about
// as long as the read (a large table beside a small timetable); a larger
// entry's read outlasts that stage by far, gains little from starting during
// it, and would hold its memory beside the stage's own.
constexpr std::uint64_t kEarlyReadMaxBytes = std::uint64_t{16} << 20;

// Runs `read(file, feed, step lines, stop)` on a thread of its own, timed.
template <class Result, class Read>
OwnThreadRead<Result> launch(RawFile file, std::span<const std::uint8_t> feed,
                             bool has_booking_rules, Read read) {
  OwnThreadRead<Result> out;
  out.file = std::make_shared<const RawFile>(std::move(file));
  out.has_booking_rules = has_booking_rules;
  out.step_lines = std::make_shared<timing::HeldLines>();
  out.stop = std::make_shared<streamed::StopFlag>(false);
  out.result = std::async(std::launch::async, [file = out.file, lines = out.step_lines,
                                               stop = out.stop, feed, has_booking_rules, read] {
    const auto start = timing::Clock::now();
    TimedResult<Result> timed{read(*file, feed, has_booking_rules, lines.get(), stop.get()), {}};
    timed.timer_line = timing::timing_line(
        timer_label(file->name), timing::whole_milliseconds(timing::Clock::now() - start));
    return timed;
  });
  return out;
}

// The same file as the archive stage read it: the same entry, size and header.
bool same_file(const RawFile& a, const RawFile& b) {
  return a.name == b.name && a.entry_path == b.entry_path && a.size == b.size &&
         a.headers == b.headers;
}

// Takes the read when it was started from `file` and `has_booking_rules`;
// otherwise stops it and waits for it to end.
template <class Result>
std::optional<OwnThreadRead<Result>> take_if_same(std::optional<OwnThreadRead<Result>>& read,
                                                  const RawFile& file, bool has_booking_rules) {
  std::optional<OwnThreadRead<Result>> out;
  if (!read) return out;
  if (same_file(*read->file, file) && read->has_booking_rules == has_booking_rules) {
    out = std::move(read);
  } else {
    read->stop->store(true);
  }
  read.reset();
  return out;
}

template <class Result>
void stop(std::optional<OwnThreadRead<Result>>& read) {
  if (read) read->stop->store(true);
}

}  // namespace

std::string timer_label(std::string_view file) {
  if (file.ends_with(kFileSuffix)) file.remove_suffix(kFileSuffix.size());
  return fmt::format("K2::{}", file);
}

StopTimesRead read_stop_times(RawFile file, std::span<const std::uint8_t> feed,
                              bool has_booking_rules) {
  return launch<stop_times::StopTimesResult>(
      std::move(file), feed, has_booking_rules,
      [](const RawFile& f, std::span<const std::uint8_t> bytes, bool booking,
         timing::HeldLines* lines, const streamed::StopFlag* stop) {
        return stop_times::validate_stop_times(f, bytes, booking, nullptr, lines, stop);
      });
}

ShapesRead read_shapes(RawFile file, std::span<const std::uint8_t> feed) {
  return launch<shapes::ShapesResult>(std::move(file), feed, false,
                                      [](const RawFile& f, std::span<const std::uint8_t> bytes,
                                         bool, timing::HeldLines*, const streamed::StopFlag* stop) {
                                        return shapes::validate_shapes(f, bytes, nullptr, stop);
                                      });
}

TripsRead read_trips(RawFile file, std::span<const std::uint8_t> feed) {
  return launch<trips::TripsResult>(std::move(file), feed, false,
                                    [](const RawFile& f, std::span<const std::uint8_t> bytes, bool,
                                       timing::HeldLines*, const streamed::StopFlag* stop) {
                                      return trips::validate_trips(f, bytes, nullptr, stop);
                                    });
}

FareRulesRead read_fare_rules(RawFile file) {
  return launch<fare_rules::FareRules>(
      std::move(file), {}, false,
      [](const RawFile& f, std::span<const std::uint8_t>, bool, timing::HeldLines*,
         const streamed::StopFlag*) { return fare_rules::validate_fare_rules(f); });
}

EarlyReads::~EarlyReads() {
  // Every read is told first, so that they end side by side.
  stop(stop_times_);
  stop(shapes_);
  stop(trips_);
}

void EarlyReads::start(const RawFile& file) {
  if (file.size > kEarlyReadMaxBytes) return;
  const std::lock_guard lock(mutex_);
  if (file.name == kStopTimesFile && !stop_times_)
    stop_times_ = read_stop_times(file, feed_, false);
  else if (file.name == kShapesFile && !shapes_)
    shapes_ = read_shapes(file, feed_);
  else if (file.name == kTripsFile && !trips_)
    trips_ = read_trips(file, feed_);
}

std::optional<StopTimesRead> EarlyReads::take_stop_times(const RawFile& file,
                                                         bool has_booking_rules) {
  const std::lock_guard lock(mutex_);
  return take_if_same(stop_times_, file, has_booking_rules);
}

std::optional<ShapesRead> EarlyReads::take_shapes(const RawFile& file) {
  const std::lock_guard lock(mutex_);
  return take_if_same(shapes_, file, false);
}

std::optional<TripsRead> EarlyReads::take_trips(const RawFile& file) {
  const std::lock_guard lock(mutex_);
  return take_if_same(trips_, file, false);
}

}  // namespace gtfs_pipeline::k2
