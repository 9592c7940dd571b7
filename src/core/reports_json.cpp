/*
 * Writes the report set as one JSON object with members r1 to r9, without r6, naming notices by id
 * strings rebuilt from their positions. One IdWriter, made in write_report_set and passed to every
 * sub-writer, reuses a single buffer for all ids. Lists that can hold millions of items append
 * fixed member-name chunks straight to the writer's buffer, leaving only the opening and closing
 * of each object to the writer.
 */
#include "core/reports_json.hpp"

#include <string>
#include <string_view>

namespace gtfs_core::reports {
namespace {

using gtfs_platform::append_json_string;
using gtfs_platform::JsonWriter;
using namespace std::string_view_literals;

// Writes notice ids from their positions, through one reused buffer.
class IdWriter {
 public:
  // Holds a reference to the id table, which must outlive the IdWriter.
  explicit IdWriter(const notice_ids::NoticeIds& ids) : ids_(ids) {}
  void write(JsonWriter& w, std::uint32_t position) {
    // write_id clears buffer_ first, so no earlier id carries into this one.
    notice_ids::write_id(ids_, position, buffer_);
    w.string(buffer_);
  }
  // The id as a JSON string appended to raw text.
  void append(std::string& out, std::uint32_t position) {
    notice_ids::write_id(ids_, position, buffer_);
    // Bypasses the writer's separator bookkeeping; the caller writes any comma and member name.
    append_json_string(out, buffer_);
  }
  void write_all(JsonWriter& w, const std::vector<std::uint32_t>& positions) {
    // An empty position list gives an empty array, not null.
    w.begin_array();
    for (const auto p : positions) write(w, p);
    w.end_array();
  }

 private:
  const notice_ids::NoticeIds& ids_;
  std::string buffer_;
};

void write_publishability(JsonWriter& w, const PublishabilityReport& r, IdWriter& ids) {
  w.begin_object();
  w.member("publishable").boolean(r.publishable);
  w.member("coverage_complete").boolean(r.coverage_complete);
  // member writes only the name; the array that follows is its value.
  w.member("blocker_notice_ids");
  ids.write_all(w, r.blocker_notices);
  w.end_object();
}

void write_item_list(JsonWriter& w, const ReportItemList& r, IdWriter& ids) {
  w.begin_object();
  w.member("items").begin_array();
  // Millions of items of one shape: each member name with the separator
  // before it is appended as one fixed chunk.
  for (const auto& item : r.items) {
    // Opening through the writer lets it put the comma between items; the members inside are raw
    // text.
    w.begin_object();
    std::string& out = w.buffer();
    out.append(R"("notice_id":)"sv);
    ids.append(out, item.notice);
    out.append(R"(,"report_id":)"sv);
    append_json_string(out, enums::name(item.report_id));
    out.append(R"(,"display_label":)"sv);
    append_json_string(out, item.display_label);
    // The boolean and its member name are one literal, chosen per item.
    out.append(item.is_primary ? R"(,"is_primary":true)"sv : R"(,"is_primary":false)"sv);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void write_scores(JsonWriter& w, const ScoreReport& r) {
  w.begin_object();
  w.member("score").number(r.score);
  w.member("pub_score").number(r.pub_score);
  w.member("spec_score").number(r.spec_score);
  w.member("interop_score").number(r.interop_score);
  w.member("quality_score").number(r.quality_score);
  w.member("analytics_score").number(r.analytics_score);
  w.end_object();
}

void write_fix_priority(JsonWriter& w, const FixPriorityReport& r, IdWriter& ids) {
  w.begin_object();
  w.member("items").begin_array();
  for (const auto& item : r.items) {
    w.begin_object();
    w.member("rule_id").string(item.rule_id);
    w.member("labels").begin_array();
    // Labels are written by their enum names, in stored order.
    for (const auto label : item.labels) w.string(enums::name(label));
    w.end_array();
    w.member("priority_score").number(item.priority_score);
    w.member("score_delta").number(item.score_delta);
    w.member("pub_score_delta").number(item.pub_score_delta);
    w.member("affected_instance_count").uint(item.affected_instance_count);
    w.member("realized_dependent_count").uint(item.realized_dependent_count);
    w.member("base_effort").uint(item.base_effort);
    w.member("fix_effort").number(item.fix_effort);
    w.member("notice_ids");
    ids.write_all(w, item.notices);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace

void write_report_set(JsonWriter& w, const ReportSet& r) {
  // Every position held by the reports must lie inside r.ids, as write_id requires.
  IdWriter ids(r.ids);
  w.begin_object();
  w.member("r1");
  write_publishability(w, r.r1, ids);
  w.member("r2");
  write_item_list(w, r.r2, ids);
  w.member("r3");
  write_item_list(w, r.r3, ids);
  w.member("r4");
  write_item_list(w, r.r4, ids);
  // r5 holds only scores, so it needs no ids.
  w.member("r5");
  write_scores(w, r.r5);
  // The keys go from r5 straight to r7: there is no r6 member.
  w.member("r7");
  write_item_list(w, r.r7, ids);
  w.member("r8");
  write_item_list(w, r.r8, ids);
  w.member("r9");
  write_fix_priority(w, r.r9, ids);
  w.end_object();
}

}  // namespace gtfs_core::reports
