// FRQ_001, TRP_017
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {

void check_frequency_references(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  // With stop_times.txt unreadable no trip can be known to lack stop times.
  const bool stop_times_known = !unavailable(in, kStopTimesFile);
  for (const auto& frequency : in.records.frequencies) {
    const std::string& trip_id = frequency.trip_id;
    if (trip_id.empty()) continue;
    const auto emit = [&](std::string_view code, std::string message,
                          std::string_view remediation) {
      state.emit({.code = code,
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
    if (!in.entity_map.trip_ids.contains(trip_id))
      emit("FRQ_001", fmt::format("'{}' sefer kodu trips.txt'te tanımlı değil.", trip_id),
           "Geçerli bir trip_id kullanın.");
    else if (stop_times_known && !tables.has_trip(trip_id))
      emit("TRP_017",
           fmt::format("'{}' frekans tabanlı seferin stop_times.txt'te durağı tanımlanmamış.",
                       trip_id),
           "stop_times.txt'e bu sefer için durak saatlerini ekleyin.");
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
