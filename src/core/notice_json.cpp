#include "core/notice_json.hpp"

#include "core/kept_text.hpp"

namespace gtfs_core::notice {

void write_notice(gtfs_platform::JsonWriter& w, const Notice& n) {
  w.begin_object();
  w.key("id").string(n.id);
  w.key("rule_id").string(n.rule_id);
  w.key("severity").string(enums::name(n.severity));
  w.key("rule_class").string(enums::name(n.rule_class));
  w.key("entity_type").string(enums::name(n.entity_type));
  w.key("entity_id").optional_string(n.entity_id);
  w.key("scope_key").optional_string(text_view(n.scope_key));
  w.key("file").optional_string(n.file);
  w.key("line").optional_uint(n.line);
  w.key("field").optional_string(n.field);
  w.key("observed_value").optional_string(n.observed_value);
  w.key("expected_value").optional_string(text_view(n.expected_value));
  w.key("details");
  if (n.details) {
    w.begin_object();
    // Details may quote the feed; they keep its first characters only.
    for (const auto& [k, v] : *n.details) w.key(k).string(kept_text(v));
    w.end_object();
  } else {
    w.null();
  }
  w.key("title").string(n.title);
  w.key("message").string(n.message);
  w.key("remediation").string(n.remediation);
  w.key("blocks").begin_array();
  for (const auto& b : n.blocks) w.string(b);
  w.end_array();
  w.key("base_effort").uint(n.base_effort);
  if (n.service_id) w.key("service_id").string(*n.service_id);
  w.end_object();
}

}  // namespace gtfs_core::notice
