// Reads of stop_times.txt, shapes.txt and trips.txt started before the
// per-file stage: taken only when started from the same file and inputs, and
// ended early by their stop flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "k2_streamed_support.hpp"
#include "pipeline/k2/own_thread_reads.hpp"
#include "pipeline/k2/streamed/shapes.hpp"

using gtfs_pipeline::k2::EarlyReads;
using k2_streamed_support::codes_at;
using k2_streamed_support::one_file_feed;
using Strings = std::vector<std::string>;

namespace {

const Strings kShapesHeader = {"shape_id", "shape_pt_lat", "shape_pt_lon", "shape_pt_sequence"};
const std::string kShapes =
    "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n"
    "A,1,1,1\n"
    "A,1,2,1\n";
const Strings kStopTimesHeader = {"trip_id", "arrival_time",  "departure_time",
                                  "stop_id", "stop_sequence", "pickup_type"};
// A phone booking without its rule: a finding only when booking_rules.txt has records.
const std::string kStopTimes =
    "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type\n"
    "T,1:00:00,1:00:00,S,1,2\n";

}  // namespace

TEST(K2OwnThreadReads, TakenOnlyWhenStartedFromTheSameFileAndInputs) {
  const auto shapes = one_file_feed("shapes.txt", kShapesHeader, kShapes);
  const auto stop_times = one_file_feed("stop_times.txt", kStopTimesHeader, kStopTimes);

  EarlyReads same(shapes.bytes());
  same.start(shapes.file);
  same.start(shapes.file);  // a second head of the same file starts nothing
  auto taken = same.take_shapes(shapes.file);
  ASSERT_TRUE(taken.has_value());
  const auto read = taken->result.get().result;
  EXPECT_EQ(read.points.size(), 2U);
  EXPECT_EQ(codes_at(read.notices), (Strings{"SHP_008@3"}));
  EXPECT_FALSE(same.take_shapes(shapes.file).has_value());  // taken once

  EarlyReads other_header(shapes.bytes());
  other_header.start(shapes.file);
  auto renamed = shapes.file;
  renamed.headers[0] = "shape";
  EXPECT_FALSE(other_header.take_shapes(renamed).has_value());

  // stop_times.txt starts as if booking_rules.txt had no records: with
  // records the stage reads it again.
  EarlyReads booking(stop_times.bytes());
  booking.start(stop_times.file);
  EXPECT_FALSE(booking.take_stop_times(stop_times.file, true).has_value());
  booking.start(stop_times.file);
  auto without_rules = booking.take_stop_times(stop_times.file, false);
  ASSERT_TRUE(without_rules.has_value());
  EXPECT_EQ(codes_at(without_rules->result.get().result.notices), Strings{});
  auto with_rules = gtfs_pipeline::k2::read_stop_times(stop_times.file, stop_times.bytes(), true);
  EXPECT_EQ(codes_at(with_rules.result.get().result.notices), (Strings{"STM_059@2"}));

  // A read of a file other than the three, or of a very large entry, is
  // never started early.
  EarlyReads none(stop_times.bytes());
  auto stops = stop_times.file;
  stops.name = "stops.txt";
  none.start(stops);
  EXPECT_FALSE(none.take_trips(stops).has_value());
  auto large = shapes.file;
  large.size = 20U << 20;
  none.start(large);
  EXPECT_FALSE(none.take_shapes(large).has_value());
}

TEST(K2OwnThreadReads, StoppedReadEndsAsAFailedOne) {
  const auto feed = one_file_feed("shapes.txt", kShapesHeader, kShapes);
  const gtfs_pipeline::k2::streamed::StopFlag stop{true};
  const auto r =
      gtfs_pipeline::k2::shapes::validate_shapes(feed.file, feed.bytes(), nullptr, &stop);
  EXPECT_TRUE(r.unavailable);
  EXPECT_TRUE(r.points.empty());

  // Stopping reads nobody took ends them when the owner goes.
  {
    EarlyReads early(feed.bytes());
    early.start(feed.file);
  }
}
