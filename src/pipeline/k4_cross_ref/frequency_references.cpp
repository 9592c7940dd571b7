// FRQ_001, TRP_017
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
// Each frequencies row with a non-blank trip_id gets at most one finding. FRQ_001 is raised when
// trips.txt lacks the trip. Otherwise TRP_017 is raised when stop_times.txt was readable and has
// no rows for the trip.
void check_frequency_references(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  // With stop_times.txt unreadable no trip can be known to lack stop times.
  const bool stop_times_known = !unavailable(in, kStopTimesFile);
  // The rows are checked on their own, block by block on the pool.
  const auto& frequencies = in.records.frequencies;
  // emit_by_blocks hands out half-open row ranges [first, last). Each call appends only to its own
  // found vector, so the loop body shares no mutable state.
  state.emit_by_blocks(frequencies.size(), [&](std::size_t first, std::size_t last,
                                               std::vector<notice_factory::Finding>& found) {
    for (std::size_t i = first; i < last; ++i) {
      const auto& frequency = frequencies[i];
      const std::string& trip_id = frequency.trip_id;
      if (trip_id.empty()) continue;
      // Every finding for this row names the same trip, line and trip_id column. Only the code and
      // texts vary.
      const auto emit = [&](std::string_view code, std::string message,
                            std::string_view remediation) {
        found.push_back({.code = code,
                         .entity_type = gtfs_core::EntityType::Trip,
                         .entity_id = trip_id,
                         .scope_key = trip_id,
                         .file = std::string(kFrequenciesFile),
                         .line = frequency.line,
                         .field = "trip_id",
                         .observed = trip_id,
                         .message = std::move(message),
                         .remediation = remediation});
      };
      // The else-if makes TRP_017 apply only to trips that trips.txt defines, so an undefined trip
      // is never reported twice.
      if (!in.entity_map.trip_ids.contains(trip_id))
        emit("FRQ_001", fmt::format("'{}' sefer kodu trips.txt'te tanımlı değil.", trip_id),
             "Geçerli bir trip_id kullanın.");
      else if (stop_times_known && !tables.has_trip(trip_id))
        emit("TRP_017",
             fmt::format("'{}' frekans tabanlı seferin stop_times.txt'te durağı tanımlanmamış.",
                         trip_id),
             "stop_times.txt'e bu sefer için durak saatlerini ekleyin.");
    }
  });
}

}  // namespace gtfs_pipeline::k4_cross_ref
