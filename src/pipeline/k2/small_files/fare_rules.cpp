/*
 * Reads fare_rules.txt in parallel passes over parts of 32768 rows. validate_fare_rules copies
 * each row's five cells into records, each job filling only its own part's indices;
 * intern_fare_rule_texts then gives every text an id, first in a per-part table, then merges the
 * part tables one by one in part order into out.texts and renumbers each part's rows through the
 * mapping the merge returned. Absent optional cells carry kAnyText throughout.
 */
#include "pipeline/k2/small_files/fare_rules.hpp"

#include <algorithm>
#include <utility>

#include "pipeline/k2/frame/record_cells.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::fare_rules {
namespace {

// Rows per job of the worker pool.
constexpr std::size_t kRowsPerPart = 32768;

// Ceiling division: 70000 rows give 3 parts of 32768, 32768 and 4464 rows; 0 rows give 0 parts.
std::size_t part_count(std::size_t rows) { return (rows + kRowsPerPart - 1) / kRowsPerPart; }

std::uint32_t id_or_any(common::ColumnIds& column, std::optional<std::string_view> text) {
  return text ? column.id(*text) : kAnyText;
}

std::uint32_t renumbered(const std::vector<std::uint32_t>& merged, std::uint32_t id) {
  // kAnyText passes through, since it indexes no merged table; any other id is part-local and maps
  // to its merged id.
  return id == kAnyText ? kAnyText : merged[id];
}

}  // namespace

FareRules validate_fare_rules(const k1_parse::RawFile& file) {
  FareRules out;
  const auto column = [&](std::string_view name) {
    return common::column_position(file.headers, name);
  };
  const auto fare = column("fare_id");
  const auto route = column("route_id");
  const auto origin = column("origin_id");
  const auto destination = column("destination_id");
  const auto contains = column("contains_id");
  auto& records = out.records;
  // Sized up front so parallel jobs assign by index without growing the vector.
  records.resize(file.rows.size());
  gtfs_platform::worker_pool::for_each_index(part_count(records.size()), [&](std::size_t part) {
    const std::size_t end = std::min(records.size(), (part + 1) * kRowsPerPart);
    for (std::size_t i = part * kRowsPerPart; i < end; ++i) {
      const k1_parse::Record row = file.rows[i];
      // fare_id is read with record_cell, the other four columns with lexical_cell.
      records[i] = {.fare_id = common::record_cell(row, fare),
                    .route_id = common::lexical_cell(row, route),
                    .origin_id = common::lexical_cell(row, origin),
                    .destination_id = common::lexical_cell(row, destination),
                    .contains_id = common::lexical_cell(row, contains),
                    .line = file.rows.line(i)};
    }
  });
  out.texts = intern_fare_rule_texts(records, file.storage);
  return out;
}

FareRuleTexts intern_fare_rule_texts(const std::vector<FareRuleRecord>& records,
                                     std::shared_ptr<const void> source) {
  FareRuleTexts out;
  // Keeps a shared reference to the file storage the texts came from.
  out.source = std::move(source);
  out.rows.resize(records.size());
  std::vector<common::TextIds> parts(part_count(records.size()));
  const auto rows_of = [&](std::size_t part, auto&& visit) {
    const std::size_t end = std::min(records.size(), (part + 1) * kRowsPerPart);
    for (std::size_t i = part * kRowsPerPart; i < end; ++i) visit(i);
  };
  gtfs_platform::worker_pool::for_each_index(parts.size(), [&](std::size_t part) {
    // All five columns of a part intern into the same table, parts[part].
    common::ColumnIds fare(parts[part]), route(parts[part]), origin(parts[part]),
        destination(parts[part]), contains(parts[part]);
    rows_of(part, [&](std::size_t i) {
      const auto& r = records[i];
      // fare always gets an id; the other four columns get kAnyText when their cell is absent.
      out.rows[i] = {.fare = fare.id(r.fare_id),
                     .route = id_or_any(route, r.route_id),
                     .origin = id_or_any(origin, r.origin_id),
                     .destination = id_or_any(destination, r.destination_id),
                     .contains = id_or_any(contains, r.contains_id)};
    });
  });
  std::vector<std::vector<std::uint32_t>> merged;
  merged.reserve(parts.size());
  // Merging runs on one thread in part order, since each merge adds to the shared out.texts.
  for (const auto& part : parts) merged.push_back(common::merge_text_ids(out.texts, part));
  gtfs_platform::worker_pool::for_each_index(parts.size(), [&](std::size_t part) {
    const auto& ids = merged[part];
    rows_of(part, [&](std::size_t i) {
      auto& row = out.rows[i];
      row = {.fare = renumbered(ids, row.fare),
             .route = renumbered(ids, row.route),
             .origin = renumbered(ids, row.origin),
             .destination = renumbered(ids, row.destination),
             .contains = renumbered(ids, row.contains)};
    });
  });
  return out;
}

}  // namespace gtfs_pipeline::k2::fare_rules
