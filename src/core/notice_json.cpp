#include "core/notice_json.hpp"

#include <string>
#include <string_view>

#include "core/kept_text.hpp"

namespace gtfs_core::notice {
namespace {

using gtfs_platform::append_json_string;
using gtfs_platform::append_json_uint;
using namespace std::string_view_literals;

constexpr std::string_view kNull = "null";

void optional_string(std::string& out, std::optional<std::string_view> s) {
  if (s)
    append_json_string(out, *s);
  else
    out.append(kNull);
}

}  // namespace

// A notice has a fixed shape: its text is appended member by member, each
// member name with the separator before it as one fixed chunk, instead of
// through the writer's per-token bookkeeping. The writer only opens and
// closes the object, so it separates it from its neighbours as usual.
void write_notice(gtfs_platform::JsonWriter& w, const Notice& n) {
  w.begin_object();
  std::string& out = w.buffer();
  out.append(R"("id":)"sv);
  append_json_string(out, n.id);
  out.append(R"(,"rule_id":)"sv);
  append_json_string(out, n.rule_id);
  out.append(R"(,"severity":)"sv);
  append_json_string(out, enums::name(n.severity));
  out.append(R"(,"rule_class":)"sv);
  append_json_string(out, enums::name(n.rule_class));
  out.append(R"(,"entity_type":)"sv);
  append_json_string(out, enums::name(n.entity_type));
  out.append(R"(,"entity_id":)"sv);
  optional_string(out, n.entity_id);
  out.append(R"(,"scope_key":)"sv);
  optional_string(out, text_view(n.scope_key));
  out.append(R"(,"file":)"sv);
  optional_string(out, n.file);
  out.append(R"(,"line":)"sv);
  if (n.line)
    append_json_uint(out, *n.line);
  else
    out.append(kNull);
  out.append(R"(,"field":)"sv);
  optional_string(out, n.field);
  out.append(R"(,"observed_value":)"sv);
  optional_string(out, n.observed_value);
  out.append(R"(,"expected_value":)"sv);
  optional_string(out, text_view(n.expected_value));
  out.append(R"(,"details":)"sv);
  if (n.details) {
    out += '{';
    bool first = true;
    // Details may quote the feed; they keep its first characters only.
    for (const auto& [k, v] : *n.details) {
      if (!first) out += ',';
      first = false;
      append_json_string(out, k);
      out += ':';
      append_json_string(out, kept_text(v));
    }
    out += '}';
  } else {
    out.append(kNull);
  }
  out.append(R"(,"title":)"sv);
  append_json_string(out, n.title);
  out.append(R"(,"message":)"sv);
  append_json_string(out, n.message);
  out.append(R"(,"remediation":)"sv);
  append_json_string(out, n.remediation);
  out.append(R"(,"blocks":[)"sv);
  for (std::size_t i = 0; i < n.blocks.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, n.blocks[i]);
  }
  out.append(R"(],"base_effort":)"sv);
  append_json_uint(out, n.base_effort);
  if (n.service_id) {
    out.append(R"(,"service_id":)"sv);
    append_json_string(out, *n.service_id);
  }
  w.end_object();
}

}  // namespace gtfs_core::notice
