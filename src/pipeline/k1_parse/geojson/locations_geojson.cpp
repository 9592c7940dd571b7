/*
 * Checks a locations.geojson document in fixed stages: UTF-8 validity, JSON parsing, the
 * FeatureCollection root, then two passes over the features. The first pass records every
 * identifier and reports a repeated one. The second checks each feature's structure and geometry
 * and hands its polygon rings to check_polygon_rings. All notices go through add with the caller's
 * counter. Per-feature notices are gathered per feature and then thinned to the first per rule. A
 * failure before the feature passes ends the check with false, leaving ids and geometries
 * untouched.
 */
#include "pipeline/k1_parse/geojson/locations_geojson.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k1_parse/csv/utf8_text.hpp"
#include "pipeline/k1_parse/k1_notice.hpp"
#include "platform/json_reader.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_platform::find_member;
using gtfs_platform::JsonArray;
using gtfs_platform::JsonObject;
using gtfs_platform::JsonValue;

// Appends a notice about the file; per-feature notices carry the feature
// number as their line.
void add(std::uint32_t& counter, std::string_view file, std::vector<Notice>& notices, Finding f) {
  notices.push_back(make_file_notice(counter, file, std::move(f)));
}

// Null when v is not an object or lacks the key, so callers can chain lookups on values of any
// JSON type.
const JsonValue* member(const JsonValue& v, std::string_view key) {
  const JsonObject* o = v.as_object();
  return o == nullptr ? nullptr : find_member(*o, key);
}

// Null also when the member exists but is not a string: "type": 5 reads as missing.
const std::string* string_member(const JsonValue& v, std::string_view key) {
  const JsonValue* m = member(v, key);
  return m == nullptr ? nullptr : m->as_string();
}

// A string identifier is its content; any other value its compact JSON text.
std::string identifier_text(const JsonValue& id) {
  // Example: the id "7" (a string) and the id 7 (a number) both give the text 7, so they land on
  // one entry of ids and geometries.
  if (const std::string* s = id.as_string()) return *s;
  return gtfs_platform::compact_json_text(id);
}

// Returns false when the document has no usable "features" array.
const JsonArray* check_root(const JsonValue& root, std::string_view file,
                            std::vector<Notice>& notices, std::uint32_t& counter) {
  // A non-string type counts as absent, so nothing is observed and the message shows the
  // placeholder word instead.
  const std::string* type = string_member(root, "type");
  if (type == nullptr || *type != "FeatureCollection") {
    add(counter, file, notices,
        {.code = "LOC_012",
         .field = "type",
         .observed = type == nullptr ? std::nullopt : std::optional<std::string>(*type),
         .message = fmt::format("'{}' kök tipi 'FeatureCollection' olmalıdır; bulundu: '{}'.", file,
                                type == nullptr ? std::string("yok") : *type),
         .remediation = "locations.geojson dosyasının kök tipi 'FeatureCollection' olmalıdır."});
    return nullptr;
  }
  const JsonValue* features_value = member(root, "features");
  // A "features" member that is not an array is reported the same way as a missing one.
  const JsonArray* features = features_value == nullptr ? nullptr : features_value->as_array();
  if (features == nullptr) {
    add(counter, file, notices,
        {.code = "LOC_012",
         .field = "features",
         .message = fmt::format("'{}' için 'features' dizisi eksik veya geçersiz.", file),
         .remediation = "locations.geojson dosyasına geçerli bir 'features' dizisi ekleyin."});
    return nullptr;
  }
  // An empty array also ends the check, so no identifier is collected and the file is not usable.
  if (features->empty()) {
    add(counter, file, notices,
        {.code = "LOC_005",
         .field = "features",
         .message = fmt::format("'{}' FeatureCollection'ı boş — hiç feature yok.", file),
         .remediation = "GTFS Flex için en az bir Polygon veya MultiPolygon feature ekleyin."});
    return nullptr;
  }
  return features;
}

// First pass: identifiers into the set, repeated "id" values reported against
// their first occurrence. Returns each feature's identifier text.
std::vector<std::optional<std::string>> collect_ids(const JsonArray& features,
                                                    std::string_view file,
                                                    std::vector<Notice>& notices,
                                                    std::uint32_t& counter, LocationIds& ids) {
  // One slot per feature, by position; it stays empty for a feature without "id", which
  // check_feature then reports as LOC_003.
  std::vector<std::optional<std::string>> texts(features.size());
  absl::flat_hash_map<std::string, std::uint64_t> first_by_key;
  bool reported = false;
  for (std::size_t i = 0; i < features.size(); ++i) {
    // Feature numbers are 1-based and become the notice line.
    const std::uint64_t n = i + 1;
    const JsonValue* id = member(features[i], "id");
    if (id == nullptr) continue;
    texts[i] = identifier_text(*id);
    // Every identifier goes into ids, repeats included; the set keeps one copy.
    ids.insert(*texts[i]);
    // Repeats are judged on the compact JSON text, so "7" and 7 are different keys here although
    // identifier_text gives both the same text.
    std::string key = gtfs_platform::compact_json_text(*id);
    const auto [it, inserted] = first_by_key.try_emplace(key, n);
    if (inserted) continue;
    // Dedup keeps one LOC_007 per file, the first: later repeats only take
    // their number.
    if (reported) {
      // Advancing the counter by hand stands for the notice that is not made.
      ++counter;
      continue;
    }
    reported = true;
    add(counter, file, notices,
        {.code = "LOC_007",
         .line = n,
         .field = "id",
         .observed = key,
         .message = fmt::format("'{}' özellik {} ve {} aynı 'id' değerine sahip ({}) — GTFS Flex "
                                "referansı belirsizleşir.",
                                file, it->second, n, key),
         .remediation = "Her feature'a benzersiz bir 'id' değeri verin."});
  }
  return texts;
}

// Second pass for one feature: its structure, then its polygons. Returns the
// feature's geometry when it has a polygon type and coordinates.
std::optional<LocationGeometry> check_feature(const JsonValue& feature, std::uint64_t n,
                                              bool has_id, std::string_view file,
                                              std::vector<Notice>& notices,
                                              std::uint32_t& counter) {
  // The type, properties and id checks only report; the feature goes on to its geometry either
  // way.
  const std::string* type = string_member(feature, "type");
  if (type == nullptr || *type != "Feature") {
    add(counter, file, notices,
        {.code = "LOC_008",
         .line = n,
         .field = "type",
         .observed = type == nullptr ? std::nullopt : std::optional<std::string>(*type),
         .message =
             fmt::format("'{}' özellik {} için 'type' eksik veya \"Feature\" değil.", file, n),
         .remediation = "Her feature nesnesine \"type\": \"Feature\" ekleyin."});
  }
  const JsonValue* properties = member(feature, "properties");
  if (properties == nullptr || properties->as_object() == nullptr) {
    add(counter, file, notices,
        {.code = "LOC_009",
         .line = n,
         .field = "properties",
         .message = fmt::format("'{}' özellik {} için 'properties' nesnesi eksik.", file, n),
         .remediation =
             "Her feature'a bir 'properties' nesnesi ekleyin (boş nesne de geçerlidir)."});
  }
  if (!has_id) {
    add(counter, file, notices,
        {.code = "LOC_003",
         .line = n,
         .field = "id",
         .message = fmt::format(
             "'{}' özellik {} için 'id' property eksik — stop_times çapraz referansı için zorunlu.",
             file, n),
         .remediation = "Her feature'a stop_times.txt'deki location_id değeriyle eşleşen benzersiz "
                        "bir 'id' ekleyin."});
  }
  const JsonValue* geometry = member(feature, "geometry");
  // A JSON null geometry is treated like a missing one.
  if (geometry == nullptr || geometry->is_null()) {
    add(counter, file, notices,
        {.code = "LOC_002",
         .line = n,
         .field = "geometry",
         .message = fmt::format(
             "'{}' özellik {} için geometry null veya eksik — GTFS Flex gerektiriyor.", file, n),
         .remediation =
             "Her feature için geçerli bir Polygon veya MultiPolygon geometrisi tanımlayın."});
    return std::nullopt;
  }
  // From here each failure ends the feature with no geometry, so the feature adds nothing to
  // geometries and cannot make the file usable.
  const std::string* geometry_type = string_member(*geometry, "type");
  if (geometry_type == nullptr) {
    add(counter, file, notices,
        {.code = "LOC_001",
         .line = n,
         .field = "geometry.type",
         .message = fmt::format("'{}' özellik {} için geometri tipi eksik.", file, n),
         .remediation = "Her feature için Polygon veya MultiPolygon geometrisi tanımlayın."});
    return std::nullopt;
  }
  // A Polygon's coordinates are its list of rings; a MultiPolygon's are a list of such lists, one
  // per polygon.
  const bool polygon = *geometry_type == "Polygon";
  if (!polygon && *geometry_type != "MultiPolygon") {
    add(counter, file, notices,
        {.code = "LOC_001",
         .line = n,
         .field = "geometry.type",
         .observed = *geometry_type,
         .message = fmt::format(
             "'{}' özellik {} geçersiz geometri tipi: '{}'. GTFS Flex yalnızca Polygon ve "
             "MultiPolygon destekler.",
             file, n, *geometry_type),
         .remediation =
             "locations.geojson'da yalnızca Polygon ve MultiPolygon geometrileri kullanın."});
    return std::nullopt;
  }
  const JsonValue* coordinates_value = member(*geometry, "coordinates");
  const JsonArray* coordinates =
      coordinates_value == nullptr ? nullptr : coordinates_value->as_array();
  if (coordinates == nullptr) {
    // A coordinates value that is not an array is reported the same way as a missing one.
    missing_coordinates(counter, file, n, notices);
    return std::nullopt;
  }
  // All polygons of a MultiPolygon feed this one result, so their rings accumulate together.
  LocationGeometry result;
  if (polygon) {
    check_polygon_rings(counter, file, n, *coordinates, notices, result);
  } else {
    for (const JsonValue& element : *coordinates) {
      // Elements that are not arrays are skipped without a notice.
      if (const JsonArray* rings = element.as_array()) {
        check_polygon_rings(counter, file, n, *rings, notices, result);
      }
    }
  }
  // The result may hold no rings; the caller treats that like having no geometry.
  return result;
}

}  // namespace

void missing_coordinates(std::uint32_t& counter, std::string_view file, std::uint64_t feature,
                         std::vector<Notice>& notices) {
  add(counter, file, notices,
      {.code = "LOC_010",
       .line = feature,
       .field = "coordinates",
       .message = fmt::format("'{}' özellik {} için geometry 'coordinates' eksik veya dizi değil.",
                              file, feature),
       .remediation = "Geometriye geçerli bir 'coordinates' dizisi ekleyin."});
}

bool validate_locations_geojson(std::string_view bytes, std::string_view file,
                                std::vector<Notice>& notices, std::uint32_t& counter,
                                LocationIds& ids, LocationGeometries& geometries) {
  // Encoding is checked before parsing, so a file with bad bytes gets ARC_002 alone and no JSON
  // error.
  if (!is_valid_utf8(bytes)) {
    add(counter, file, notices,
        {.code = "ARC_002",
         .message = fmt::format("'{}' UTF-8 kodlamasıyla okunamıyor.", file),
         .remediation = "Dosyayı UTF-8 kodlamasıyla yeniden kaydedin."});
    return false;
  }
  // A byte-order mark is not skipped: the reader refuses it.
  gtfs_platform::JsonParseResult parsed = gtfs_platform::parse_json(bytes);
  // The parser's error text becomes both the observed value and the tail of the message.
  if (const auto* error = std::get_if<gtfs_platform::JsonError>(&parsed)) {
    std::string text = gtfs_platform::json_error_text(*error);
    std::string message = fmt::format("'{}' geçerli bir GeoJSON belgesi değil: {}", file, text);
    add(counter, file, notices,
        {.code = "LOC_012",
         .observed = std::move(text),
         .message = std::move(message),
         .remediation =
             "locations.geojson'ın geçerli bir GeoJSON FeatureCollection olduğundan emin olun."});
    return false;
  }
  const JsonValue& root = std::get<JsonValue>(parsed);
  const JsonArray* features = check_root(root, file, notices, counter);
  // check_root has already made the notice that explains the failure.
  if (features == nullptr) return false;

  // Identifiers are collected for all features before any feature is checked, so any LOC_007 comes
  // before the per-feature notices in notices.
  const std::vector<std::optional<std::string>> id_texts =
      collect_ids(*features, file, notices, counter, ids);
  bool usable = false;
  // Dedup keeps one notice per rule and file, the first made (features are
  // checked in order, so it has the smallest feature number): a later one
  // keeps its number but is not kept, so that many broken features cost no
  // memory each.
  std::set<std::string_view> reported;  // rule ids: views of the registry
  // Scratch list reused across features: it is cleared at each step, and only a rule's first
  // notice moves on to notices.
  std::vector<Notice> feature_notices;
  for (std::size_t i = 0; i < features->size(); ++i) {
    feature_notices.clear();
    std::optional<LocationGeometry> geometry = check_feature(
        (*features)[i], i + 1, id_texts[i].has_value(), file, feature_notices, counter);
    for (Notice& n : feature_notices) {
      // Example: if features 3 and 8 both lack properties, only feature 3's LOC_009 is kept.
      // LOC_007 and the root notices never pass through this set.
      if (reported.insert(n.rule_id).second) notices.push_back(std::move(n));
    }
    // A feature whose geometry yielded no rings changes neither usable nor geometries.
    if (!geometry || geometry->rings.empty()) continue;
    usable = true;
    // A feature without an id still makes the file usable but stores nothing. A later feature with
    // the same identifier text overwrites the earlier geometry.
    if (id_texts[i]) geometries.insert_or_assign(*id_texts[i], std::move(*geometry));
  }
  return usable;
}

}  // namespace gtfs_pipeline::k1_parse
