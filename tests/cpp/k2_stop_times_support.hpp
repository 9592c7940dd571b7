/*
 * Turns one stop_times.txt text into the validator's result in two ways: whole, through an archive
 * and validate_stop_times, or cut into chunks by parse_cut, which scans record bounds, builds one
 * ChunkSpan per piece with its first row number, parses each span, merges them in order and
 * finalises once. notices_json and index_digest flatten results into plain strings, so a chunked
 * run and a whole run can be compared with string equality. The builders take the header from the
 * RawFile, so the header line written into the text always matches the columns the validator looks
 * up.
 */
#pragma once
// Test support for the stop_times validator: archives holding one
// stop_times.txt, runs of the validator, chunked parses, notice look-ups.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/notice.hpp"
#include "core/notice_json.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/stop_times/stop_times.hpp"
#include "pipeline/k2/stop_times/stop_times_chunk.hpp"
#include "pipeline/k2/stop_times/stop_times_columns.hpp"
#include "pipeline/k2/stop_times/stop_times_finalize.hpp"
#include "pipeline/k2/stop_times/stop_times_plan.hpp"
#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"
#include "zip_test_builder.hpp"

namespace st_test {

namespace st = gtfs_pipeline::k2::stop_times;
using gtfs_core::Notice;
using gtfs_pipeline::k1_parse::RawFile;

// The RawFile holds only the header cells and no data rows; the body reaches the validator as
// archive text. The file's name also becomes the entry name in validate_text.
inline RawFile header_file(std::vector<std::string> headers) {
  return gtfs_pipeline::k1_parse::raw_file_from_cells("stop_times.txt", std::move(headers), {});
}

// The header cells joined by commas, a line feed, then the body.
inline std::string entry_text(const RawFile& file, std::string_view body) {
  // Cells are joined as they stand, with no quoting, so a header containing a comma or quote would
  // produce a different column count.
  std::string text;
  for (std::size_t i = 0; i < file.headers.size(); ++i) {
    if (i > 0) text += ',';
    text += file.headers[i];
  }
  text += '\n';
  text += body;
  return text;
}

// A single-entry zip; deflate=false stores the data uncompressed instead. The caller owns the
// returned bytes and must keep them alive while the validator reads them.
inline zip_test::Bytes archive_of(std::string_view entry_name, std::string data,
                                  bool deflate = true) {
  zip_test::Entry e;
  e.name = std::string(entry_name);
  e.data = std::move(data);
  e.deflate = deflate;
  return zip_test::build({e}).bytes;
}

// The validator over an archive whose stop_times.txt is exactly `text`.
inline st::StopTimesResult validate_text(const RawFile& file, std::string text,
                                         bool has_booking_rules = false) {
  const zip_test::Bytes zip = archive_of(file.name, std::move(text));
  return st::validate_stop_times(file, zip, has_booking_rules, nullptr);
}

// The validator over the header line of `file` followed by `body`.
inline st::StopTimesResult validate(const RawFile& file, std::string_view body,
                                    bool has_booking_rules = false) {
  return validate_text(file, entry_text(file, body), has_booking_rules);
}

// Parses `text` (header line included) cut into chunks before the given data
// records (0-based, ascending), merges the chunks in order and finalises, as
// the validator does with a plan of its own.
inline st::StopTimesResult parse_cut(const RawFile& file, const std::string& text,
                                     const std::vector<std::size_t>& cuts,
                                     bool has_booking_rules = false) {
  // Row numbering starts at 2 because the header line is row 1. A blank record takes no number but
  // is given the number of the next non-blank record. For example, with data "A\n\nB\n" the starts
  // are at A, at the blank and at B, and their rows are 2, 3, 3; row ends at 4.
  const st::StopTimesColumns columns = st::find_columns(file);
  const std::size_t data_start = st::find_data_start(text);
  std::vector<std::size_t> starts;  // every record start after the header
  std::vector<std::uint64_t> rows;  // the row number of the first non-blank record at or after it
  std::uint64_t row = 2;
  for (std::size_t p = data_start; p < text.size();) {
    starts.push_back(p);
    rows.push_back(row);
    const auto r = st::scan_record(text, p);
    if (!r.blank) ++row;
    p = r.next;
  }
  // Each cut indexes into starts, and each span runs from the start of its first record to the
  // start of the record after its last one, or to the end of the text. For example, starts {2,4,5}
  // with cuts {1} give spans [2,4) at row 2 and [4,end) at row 3. A cut at or past starts.size()
  // gives an empty span at the end of the text, numbered with the row after the last record.
  std::vector<st::ChunkSpan> spans;
  std::size_t begin = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    const std::size_t end = k < cuts.size() ? cuts[k] : starts.size();
    const std::size_t from = begin < starts.size() ? starts[begin] : text.size();
    const std::size_t to = end < starts.size() ? starts[end] : text.size();
    spans.push_back(st::ChunkSpan{from, to, begin < rows.size() ? rows[begin] : row});
    begin = end;
  }
  const st::ChunkInputs inputs{text, columns, has_booking_rules, std::nullopt};
  // The first chunk is moved in whole to become the accumulator. Each later chunk is merged into
  // it in span order, which is the order in which the spans cover the text.
  st::StChunk acc;
  acc.has_booking_rules = has_booking_rules;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    st::StChunk chunk = st::parse_stop_times_chunk(spans[k], inputs);
    if (k == 0) {
      acc = std::move(chunk);
    } else {
      st::merge_chunk(acc, std::move(chunk));
    }
  }
  return st::finalize_stop_times(st::FinalizeInput{file, {}, true}, std::move(acc));
}

// Keeps notice order and duplicates, so tests compare the exact sequence of findings.
inline std::vector<std::string> rule_ids(const std::vector<Notice>& notices) {
  std::vector<std::string> ids;
  for (const auto& n : notices) ids.emplace_back(n.rule_id);
  return ids;
}

// The pointers refer into `notices` and are valid only while that vector lives unchanged.
inline std::vector<const Notice*> of_rule(const std::vector<Notice>& notices,
                                          std::string_view code) {
  std::vector<const Notice*> found;
  for (const auto& n : notices)
    if (n.rule_id == code) found.push_back(&n);
  return found;
}

// The only notice of the rule; fails the test when there is not exactly one.
inline const Notice& only(const std::vector<Notice>& notices, std::string_view code) {
  const auto found = of_rule(notices, code);
  // On a wrong count the test is marked failed and a default-constructed static Notice is
  // returned, so callers keep going without a dangling reference; the checks made on it then fail
  // as well.
  if (found.size() != 1) {
    ADD_FAILURE() << code << " found " << found.size() << " times";
    static const Notice none;
    return none;
  }
  return *found.front();
}

// Every notice in its JSON form plus the whitespace mark and the findings
// folded into it, one per line.
inline std::string notices_json(const std::vector<Notice>& notices) {
  // A fresh JsonWriter per notice appends to `out`. The whitespace mark and the folded count with
  // its lines are added after the JSON, so two runs that differ only in these still compare
  // unequal. A sample line is "{...} ws folded 3 at 5 9".
  std::string out;
  for (const auto& n : notices) {
    gtfs_platform::JsonWriter w(out);
    gtfs_core::notice::write_notice(w, n);
    if (n.whitespace_derived) out += " ws";
    if (n.folded) {
      out += " folded " + std::to_string(n.folded->count) + " at";
      for (const auto line : n.folded->smallest_lines) out += " " + std::to_string(line);
    }
    out += "\n";
  }
  return out;
}

// The whole index as text, hash containers in key order.
inline std::string index_digest(const st::StopTimesIndex& x) {
  // Unordered containers are copied into std::map or std::set so equal indexes always give equal
  // text. rows, unsorted_seq and stop_intern are listed in stored order, so a difference in their
  // order shows up as well.
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\n"; };
  // A NaN shape distance is written as the fixed word "nan", so every NaN gives the same text.
  for (const auto& r : x.rows)
    line("row " + std::to_string(r.stop_idx) + " " + std::to_string(r.arrival) + " " +
         std::to_string(r.departure) + " " + std::to_string(r.stop_sequence) + " " +
         (std::isnan(r.shape_dist_traveled) ? std::string("nan")
                                            : std::to_string(r.shape_dist_traveled)) +
         " " + std::to_string(r.row));
  for (const auto& [k, v] : std::map(x.trip_ranges.begin(), x.trip_ranges.end()))
    line("range " + std::string(k) + " " + std::to_string(v.first) + " " +
         std::to_string(v.second));
  for (const auto& k : std::set(x.trip_id_set.begin(), x.trip_id_set.end()))
    line("trip " + std::string(k));
  for (const auto& k : std::set(x.stop_id_set.begin(), x.stop_id_set.end()))
    line("stop " + std::string(k));
  for (const auto& [k, v] : std::map(x.trip_stop_set.begin(), x.trip_stop_set.end())) {
    std::string s = "trip_stops " + std::string(k);
    for (const auto i : std::set(v.begin(), v.end())) s += " " + std::to_string(i);
    line(s);
  }
  for (const auto& k : std::set(x.continuous.begin(), x.continuous.end()))
    line("continuous " + std::string(k));
  for (const auto& [k, v] : std::map(x.trip_first_line.begin(), x.trip_first_line.end()))
    line("trip_first " + std::string(k) + " " + std::to_string(v));
  for (const auto& [k, v] : std::map(x.stop_first_line.begin(), x.stop_first_line.end()))
    line("stop_first " + std::string(k) + " " + std::to_string(v));
  for (const auto& [t, a, b, r] : x.unsorted_seq)
    line("unsorted " + std::string(t) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
         std::to_string(r));
  for (std::size_t i = 0; i < x.stop_intern.size(); ++i) line("pool " + x.stop_intern[i]);
  for (const auto& [k, v] : std::map(x.stop_index.begin(), x.stop_index.end()))
    line("stop_index " + std::string(k) + " " + std::to_string(v));
  for (const auto& [k, v] : std::map(x.headsigns.begin(), x.headsigns.end()))
    line("headsign " + std::to_string(k) + " " + v);
  // Each flex entry is dereferenced; a missing location or group prints as "-".
  for (const auto& [k, v] : std::map(x.flex.begin(), x.flex.end()))
    line("flex " + std::to_string(k) + " " + v->location_id.value_or("-") + " " +
         v->location_group_id.value_or("-") + " " +
         (v->start_pickup_drop_off_window ? "start" : "-"));
  for (const auto& [k, v] : std::map(x.no_service.begin(), x.no_service.end()))
    line("no_service " + std::to_string(k) + " " + std::to_string(v));
  // The counters and the stop_headsign column flag go on one last line, so they are compared too.
  line("records " + std::to_string(x.record_count) + " shifted " + std::to_string(x.shifted_trips) +
       " headsign_column " + std::to_string(x.has_stop_headsign));
  return out;
}

}  // namespace st_test
