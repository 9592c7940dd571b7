#include "core/notice_json.hpp"

#include "core/kept_text.hpp"

namespace gtfs_core::notice {

void write_notice(gtfs_platform::JsonWriter& w, const Notice& n) {
  w.begin_object();
  w.member("id").string(n.id);
  w.member("rule_id").string(n.rule_id);
  w.member("severity").string(enums::name(n.severity));
  w.member("rule_class").string(enums::name(n.rule_class));
  w.member("entity_type").string(enums::name(n.entity_type));
  w.member("entity_id").optional_string(n.entity_id);
  w.member("scope_key").optional_string(text_view(n.scope_key));
  w.member("file").optional_string(n.file);
  w.member("line").optional_uint(n.line);
  w.member("field").optional_string(n.field);
  w.member("observed_value").optional_string(n.observed_value);
  w.member("expected_value").optional_string(text_view(n.expected_value));
  w.member("details");
  if (n.details) {
    w.begin_object();
    // Details may quote the feed; they keep its first characters only.
    for (const auto& [k, v] : *n.details) w.key(k).string(kept_text(v));
    w.end_object();
  } else {
    w.null();
  }
  w.member("title").string(n.title);
  w.member("message").string(n.message);
  w.member("remediation").string(n.remediation);
  w.member("blocks").begin_array();
  for (const auto& b : n.blocks) w.string(b);
  w.end_array();
  w.member("base_effort").uint(n.base_effort);
  if (n.service_id) w.member("service_id").string(*n.service_id);
  w.end_object();
}

}  // namespace gtfs_core::notice
