#pragma once
// Builds small record sets for the cross-reference stage and runs it over them
// with the entity map that the entity graph stage makes of the same records.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lasting_text.hpp"
#include "pipeline/k3_entity_graph/k3_entity_graph.hpp"
#include "pipeline/k4_cross_ref/k4_cross_ref.hpp"

// Records are written with designated initialisers naming only what a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace k4_support {

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_pipeline::k2::EntityRecords;

// Sets GTFS_QUIET while it lives, unless it is set already.
class QuietTimers {
 public:
  QuietTimers() : was_set_(std::getenv("GTFS_QUIET") != nullptr) {
    if (!was_set_) setenv("GTFS_QUIET", "1", 1);
  }
  ~QuietTimers() {
    if (!was_set_) unsetenv("GTFS_QUIET");
  }
  QuietTimers(const QuietTimers&) = delete;
  QuietTimers& operator=(const QuietTimers&) = delete;

 private:
  bool was_set_;
};

struct Feed {
  EntityRecords records;
  std::vector<std::string> unavailable;
  std::uint32_t today = 0;

  gtfs_pipeline::k4_cross_ref::K4Result run() const {
    // The stage's step timers stay silent, as they are in a module call.
    const QuietTimers quiet;
    auto k3 = gtfs_pipeline::k3_entity_graph::build(records);
    const gtfs_pipeline::recovery::FileAvailability availability{unavailable, nullptr};
    const gtfs_pipeline::WhitespaceRoots roots;
    return gtfs_pipeline::k4_cross_ref::check_cross_references({.records = records,
                                                                .entity_map = k3.entity_map,
                                                                .today = today,
                                                                .availability = availability,
                                                                .whitespace_roots = roots});
  }

  // A trips.txt record whose texts go through the intern pools.
  void trip(const std::string& trip_id, const std::string& route_id,
            const std::string& service_id = "", const std::string& shape_id = "",
            std::uint64_t line = 0) {
    auto& intern = records.trip_intern;
    records.trips.push_back({.trip_id = trip_id,
                             .line = line != 0 ? line : records.trips.size() + 2,
                             .route_id_idx = intern_text(intern.route_id_pool, route_id),
                             .service_id_idx = intern_text(intern.service_id_pool, service_id),
                             .shape_id_idx = intern_text(intern.shape_id_pool, shape_id)});
  }

  // stop_times rows of one trip: one row per stop, record numbers from
  // first_line on; continuous marks the trip as stopping continuously.
  void stop_times(const std::string& trip_id, const std::vector<std::string>& stops,
                  std::uint32_t first_line, bool continuous = false) {
    auto& index = records.stop_times_index;
    const auto start = static_cast<std::uint32_t>(index.rows.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
      const auto line = static_cast<std::uint32_t>(first_line + i);
      index.rows.push_back({.stop_sequence = static_cast<std::uint32_t>(i + 1), .row = line});
      if (stops[i].empty()) continue;
      const std::string_view stop = lasting_text(stops[i]);
      index.stop_id_set.insert(stop);
      index.stop_first_line.try_emplace(stop, line);
    }
    const std::string_view trip = lasting_text(trip_id);
    index.trip_ranges[trip] = {start, static_cast<std::uint32_t>(index.rows.size())};
    index.trip_id_set.insert(trip);
    index.trip_first_line.try_emplace(trip, first_line);
    if (continuous) index.continuous.insert(trip);
  }

  // Flexible data on the stop_times row with this record number.
  void flex(std::uint32_t row, gtfs_pipeline::k2::stop_times::StopTimeFlex data) {
    records.stop_times_index.flex[row] =
        std::make_shared<const gtfs_pipeline::k2::stop_times::StopTimeFlex>(std::move(data));
  }

 private:
  static std::uint32_t intern_text(std::vector<std::string>& pool, const std::string& text) {
    if (pool.empty()) pool.emplace_back();
    if (text.empty()) return 0;
    for (std::size_t i = 1; i < pool.size(); ++i)
      if (pool[i] == text) return static_cast<std::uint32_t>(i);
    pool.push_back(text);
    return static_cast<std::uint32_t>(pool.size() - 1);
  }
};

// The fields a finding is judged by.
using Row = std::tuple<std::string, EntityType, std::optional<std::string>, std::string,
                       std::optional<std::uint64_t>, std::optional<std::string>,
                       std::optional<std::string>, std::optional<std::string>, std::string>;

using std::nullopt;

inline Row row_of(const Notice& n) {
  return {std::string(n.rule_id), n.entity_type, n.entity_id,      n.file.value_or(""),
          n.line,    n.field,       n.observed_value, n.expected_value.to_optional(),
          n.message};
}

// The findings of the given codes, in emission order. Every finding of these
// steps is scoped by its entity id.
inline std::vector<Row> rows(const std::vector<Notice>& notices,
                             std::initializer_list<std::string_view> codes) {
  std::vector<Row> out;
  for (const auto& n : notices)
    for (const auto code : codes)
      if (n.rule_id == code) {
        EXPECT_EQ(n.scope_key, n.entity_id) << n.id;
        out.push_back(row_of(n));
      }
  return out;
}

inline std::vector<std::string> codes(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.emplace_back(n.rule_id);
  return out;
}

}  // namespace k4_support
