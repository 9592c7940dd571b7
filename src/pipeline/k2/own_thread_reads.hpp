#pragma once
// The files the per-file stage reads on threads of their own: stop_times.txt,
// shapes.txt and trips.txt, which need only the file's header and the archive
// bytes, so that their reads can start as soon as the archive stage has read
// the file's head, while that stage still reads the other files; and
// fare_rules.txt, which makes no finding of its own and whose records nothing
// reads before the cross-reference stage.
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pipeline/common/timing.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/small_files/fare_rules.hpp"
#include "pipeline/k2/stop_times/stop_times.hpp"
#include "pipeline/k2/streamed/shapes.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"
#include "pipeline/k2/streamed/trips.hpp"

namespace gtfs_pipeline::k2 {

inline constexpr std::string_view kStopTimesFile = "stop_times.txt";
inline constexpr std::string_view kShapesFile = "shapes.txt";
inline constexpr std::string_view kTripsFile = "trips.txt";
inline constexpr std::string_view kFareRulesFile = "fare_rules.txt";

// "K2::" and the file name without ".txt".
std::string timer_label(std::string_view file);

template <class Result>
struct TimedResult {
  Result result;
  std::string timer_line;  // the file's own timer line, written at its turn
};

// One file read on a thread of its own, with what it was started from.
template <class Result>
struct OwnThreadRead {
  std::shared_ptr<const k1_parse::RawFile> file;
  bool has_booking_rules = false;                 // read into stop_times.txt's checks
  std::shared_ptr<timing::HeldLines> step_lines;  // its step timers' lines
  std::shared_ptr<streamed::StopFlag> stop;       // set when its result is not wanted
  std::future<TimedResult<Result>> result;        // waits for the read when destroyed
};

using StopTimesRead = OwnThreadRead<stop_times::StopTimesResult>;
using ShapesRead = OwnThreadRead<shapes::ShapesResult>;
using TripsRead = OwnThreadRead<trips::TripsResult>;
using FareRulesRead = OwnThreadRead<fare_rules::FareRules>;

// Start the file's read; `feed` outlives it.
StopTimesRead read_stop_times(k1_parse::RawFile file, std::span<const std::uint8_t> feed,
                              bool has_booking_rules);
ShapesRead read_shapes(k1_parse::RawFile file, std::span<const std::uint8_t> feed);
TripsRead read_trips(k1_parse::RawFile file, std::span<const std::uint8_t> feed);
// Reads the file's rows as the archive stage tokenized them.
FareRulesRead read_fare_rules(k1_parse::RawFile file);

// Reads started before the stage, from the archive stage's threads. The stage
// takes a read only when it was started from the very file it has, with the
// same inputs; any other read is stopped and dropped.
class EarlyReads {
 public:
  explicit EarlyReads(std::span<const std::uint8_t> feed) : feed_(feed) {}
  EarlyReads(const EarlyReads&) = delete;
  EarlyReads& operator=(const EarlyReads&) = delete;
  // Stops the reads not taken, then waits for them.
  ~EarlyReads();

  // Starts reading `file` when it is one of the three files, not very large,
  // and its read has not started; stop_times.txt as if booking_rules.txt had
  // no records (the stage knows that only later). Safe to call from several
  // threads.
  void start(const k1_parse::RawFile& file);

  std::optional<StopTimesRead> take_stop_times(const k1_parse::RawFile& file,
                                               bool has_booking_rules);
  std::optional<ShapesRead> take_shapes(const k1_parse::RawFile& file);
  std::optional<TripsRead> take_trips(const k1_parse::RawFile& file);

 private:
  std::span<const std::uint8_t> feed_;
  std::mutex mutex_;
  std::optional<StopTimesRead> stop_times_;
  std::optional<ShapesRead> shapes_;
  std::optional<TripsRead> trips_;
};

}  // namespace gtfs_pipeline::k2
