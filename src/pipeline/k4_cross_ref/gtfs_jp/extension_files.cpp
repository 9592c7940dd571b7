// JPN_002, JPN_003, JPN_005, JPN_012, JPN_013, JPN_014, JPN_015, JPN_016, JPN_017, JPN_018, JPN_020
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k2/parsers/field_parsers_url.hpp"
#include "pipeline/k4_cross_ref/declaring_files.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "platform/ascii.hpp"
#include "platform/calendar_date.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using IdSet = absl::flat_hash_set<std::string_view>;
// Trimmed identifier -> line of its first record.
using FirstSeen = absl::flat_hash_map<std::string_view, std::uint64_t>;

// A postal code is written as 7 digits with no hyphen.
constexpr std::size_t kZipDigits = 7;
// A phone number with fewer digits than this is treated as suspicious.
constexpr std::size_t kMinPhoneDigits = 3;
// Length of a YYYYMMDD date.
constexpr std::size_t kDateLength = 8;

bool is_digit(char c) { return gtfs_platform::is_ascii_digit(c); }

std::string_view trim(std::string_view s) { return gtfs_platform::trim_white_space(s); }

// Holds non-empty office ids as views into the records, so the set must not outlive them.
IdSet office_ids(const k2::EntityRecords& rec) {
  IdSet ids;
  for (const auto& o : rec.office_jp)
    if (!o.office_id.empty()) ids.insert(o.office_id);
  return ids;
}

// The value must be exactly 7 ASCII digits. For example, "1234567" passes, while "123-4567" fails
// on its length of 8.
bool valid_zip(std::string_view zip) {
  if (zip.size() != kZipDigits) return false;
  for (const char c : zip)
    if (!is_digit(c)) return false;
  return true;
}

// Digits are counted. Space, '(', ')', '+' and '-' are allowed and skipped, and any other
// character makes the number suspicious at once. For example, "(03) 1234-5678" has 10 digits and
// passes, "03.1234" fails on '.', and "+1" fails with one digit.
bool suspicious_phone(std::string_view phone) {
  std::size_t digits = 0;
  for (const char c : phone) {
    if (is_digit(c))
      ++digits;
    else if (c != ' ' && c != '(' && c != ')' && c != '+' && c != '-')
      return true;
  }
  return digits < kMinPhoneDigits;
}

// The two findings of a required identifier column that must be unique: a
// blank cell, and a repeat of an earlier record's identifier.
struct RequiredIdTexts {
  std::string_view code;
  EntityType entity_type;
  std::string_view file;
  std::string_view field;
  std::string_view label;  // how a repeat names the column
  std::string_view blank_expected;
  std::string_view blank_message;
  std::string_view blank_remediation;
  std::string_view repeat_remediation;
};

// Reports a blank or repeated identifier; false when it is blank.
bool check_required_unique(JpBlock& b, FirstSeen& first, std::string_view id, std::uint64_t line,
                           const RequiredIdTexts& t) {
  if (id.empty()) {
    b.emit({.code = t.code,
            .entity_type = t.entity_type,
            .file = std::string(t.file),
            .line = line,
            .field = std::string(t.field),
            .observed = std::string(),
            .expected = std::string(t.blank_expected),
            .message = std::string(t.blank_message),
            .remediation = t.blank_remediation});
    return false;
  }
  // try_emplace never overwrites an existing entry, so every later repeat cites the line of the
  // first record.
  const auto [it, fresh] = first.try_emplace(id, line);
  if (fresh) return true;
  b.emit({.code = t.code,
          .entity_type = t.entity_type,
          .entity_id = std::string(id),
          .scope_key = std::string(id),
          .file = std::string(t.file),
          .line = line,
          .field = std::string(t.field),
          .observed = std::string(id),
          .expected = "unique",
          .message = fmt::format("{} '{}' tekrarlanıyor (ilk görünüm: satır {}).", t.label, id,
                                 it->second),
          .remediation = t.repeat_remediation});
  return true;
}

}  // namespace

// All 8 characters are checked to be digits before parsing, so num cannot meet a non-digit. For
// example, "20231105" splits into year 2023, month 11 and day 5, which then go to the calendar
// check.
bool valid_gtfs_jp_date(std::string_view text) {
  if (text.size() != kDateLength) return false;
  for (const char c : text)
    if (!is_digit(c)) return false;
  const auto num = [&](std::size_t at, std::size_t len) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + len; ++i)
      v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return v;
  };
  return gtfs_platform::is_valid_calendar_date(num(0, 4), num(4, 2), num(6, 2));
}

// A trip's office id is read from the trips intern pool, and an empty value means the trip has
// none. A route's office id is optional. Each trip or route whose id is not in office_jp.txt gets
// its own JPN_002.
void check_office_references(JpBlock& b) {
  const auto& rec = b.records();
  const auto offices = office_ids(rec);
  constexpr std::string_view kRemediation =
      "jp_office_id değerini office_jp.txt'te tanımlı bir office_id ile eşleştirin.";
  for (const auto& t : rec.trips) {
    const auto office = k2::trips::pooled(rec.trip_intern.jp_office_id_pool, t.jp_office_id_idx);
    if (office.empty() || offices.contains(office)) continue;
    b.emit({.code = "JPN_002",
            .entity_type = EntityType::Trip,
            .entity_id = t.trip_id,
            .scope_key = t.trip_id,
            .file = "trips.txt",
            .line = t.line,
            .field = "jp_office_id",
            .observed = std::string(office),
            .message =
                fmt::format("'{}' seferindeki jp_office_id ('{}') office_jp.txt'te tanımlı değil.",
                            t.trip_id, office),
            .remediation = kRemediation});
  }
  for (const auto& r : rec.routes) {
    if (!r.jp_office_id || r.jp_office_id->empty() || offices.contains(*r.jp_office_id)) continue;
    b.emit({.code = "JPN_002",
            .entity_type = EntityType::Route,
            .entity_id = r.route_id,
            .scope_key = r.route_id,
            .file = "routes.txt",
            .line = r.line,
            .field = "jp_office_id",
            .observed = r.jp_office_id,
            .message =
                fmt::format("'{}' hattındaki jp_office_id ('{}') office_jp.txt'te tanımlı değil.",
                            r.route_id, *r.jp_office_id),
            .remediation = kRemediation});
  }
}

// The check is skipped when declarations_incomplete holds for agency.txt, since the agency id set
// built below could then be incomplete.
void check_agency_jp_references(JpBlock& b) {
  if (declarations_incomplete(b.input.availability, {"agency.txt"})) return;
  const auto& rec = b.records();
  IdSet agencies;
  for (const auto& a : rec.agency)
    if (a.agency_id && !a.agency_id->empty()) agencies.insert(*a.agency_id);
  // agency_jp rows with a missing or empty agency_id are not looked up here. check_agency_jp_rows
  // reports them.
  for (const auto& a : rec.agency_jp) {
    if (!a.agency_id || a.agency_id->empty() || agencies.contains(*a.agency_id)) continue;
    b.emit({.code = "JPN_003",
            .entity_type = EntityType::Agency,
            .entity_id = a.agency_id,
            .scope_key = a.agency_id,
            .file = "agency_jp.txt",
            .line = a.line,
            .field = "agency_id",
            .observed = a.agency_id,
            .message = fmt::format(
                "agency_jp.txt'teki agency_id ('{}') agency.txt'te tanımlı değil.", *a.agency_id),
            .remediation = "agency_jp.txt'teki agency_id değerini agency.txt'te tanımlı bir "
                           "agency_id ile eşleştirin."});
  }
}

// Rows with an empty office_id are skipped. A missing office_name and a whitespace-only
// office_name both give JPN_005.
void check_office_names(JpBlock& b) {
  for (const auto& o : b.records().office_jp) {
    if (o.office_id.empty() || (o.office_name && !trim(*o.office_name).empty())) continue;
    b.emit({.code = "JPN_005",
            .entity_type = EntityType::Agency,
            .entity_id = o.office_id,
            .scope_key = o.office_id,
            .file = "office_jp.txt",
            .line = o.line,
            .field = "office_name",
            .message = fmt::format("office_jp.txt'teki '{}' ofisinin office_name değeri boş — "
                                   "GTFS-JP'de zorunludur.",
                                   o.office_id),
            .remediation = "office_jp.txt'te her office_id için office_name değerini doldurun."});
  }
}

// There are two independent passes, so one agency_jp row can give both JPN_012 (blank after
// trimming) and JPN_013.
void check_agency_jp_rows(JpBlock& b) {
  for (const auto& a : b.records().agency_jp) {
    if (!a.agency_id || trim(*a.agency_id).empty()) {
      b.emit(
          {.code = "JPN_012",
           .entity_type = EntityType::Agency,
           .file = "agency_jp.txt",
           .line = a.line,
           .field = "agency_id",
           .observed = std::string(),
           .expected = "dolu",
           .message = "agency_jp.txt satırında agency_id eksik — GTFS-JP bu alanı zorunlu kılar.",
           .remediation = "agency_jp.txt'teki her satırı agency.txt'te tanımlı bir agency_id "
                          "ile eşleştirin."});
    }
  }
  for (const auto& a : b.records().agency_jp) {
    // The zip is checked only when the row has an agency_zip_number column. An empty value is
    // accepted.
    if (!a.row_map.contains("agency_zip_number")) continue;
    const auto zip = row_field(a.row_map, "agency_zip_number");
    if (zip.empty() || valid_zip(zip)) continue;
    b.emit({.code = "JPN_013",
            .entity_type = EntityType::Agency,
            .entity_id = a.agency_id,
            .scope_key = a.agency_id,
            .file = "agency_jp.txt",
            .line = a.line,
            .field = "agency_zip_number",
            .observed = std::string(zip),
            .expected = "7 ASCII rakam",
            .message = fmt::format("agency_zip_number '{}' geçersiz; GTFS-JP posta kodunu tire "
                                   "olmadan 7 rakam olarak ister.",
                                   zip),
            .remediation = "agency_zip_number değerini tire olmadan 7 ASCII rakam olarak girin."});
  }
}

// Ids are trimmed before comparison, so " A" and "A" count as a repeat. The blank/fresh result is
// not needed here.
void check_office_ids(JpBlock& b) {
  FirstSeen first;
  for (const auto& o : b.records().office_jp)
    check_required_unique(
        b, first, trim(o.office_id), o.line,
        {.code = "JPN_014",
         .entity_type = EntityType::Agency,
         .file = "office_jp.txt",
         .field = "office_id",
         .label = "office_id",
         .blank_expected = "dolu ve tekil",
         .blank_message = "office_jp.txt satırında office_id eksik — her ofis kaydı benzersiz bir "
                          "kimlik taşımalıdır.",
         .blank_remediation = "office_jp.txt'teki her satıra benzersiz bir office_id girin.",
         .repeat_remediation = "Her ofis kaydı için benzersiz bir office_id kullanın."});
}

void check_routes_jp_ids(JpBlock& b) {
  const auto& rec = b.records();
  if (rec.routes_jp.empty()) return;
  IdSet routes;
  for (const auto& r : rec.routes)
    if (!r.route_id.empty()) routes.insert(r.route_id);
  // Worked out once before the loop. When it holds, the existence test below is skipped, but blank
  // and repeated ids are still reported.
  const bool routes_unread = declarations_incomplete(b.input.availability, {"routes.txt"});
  FirstSeen first;
  for (const auto& r : rec.routes_jp) {
    const auto id = trim(r.route_id);
    // Only a blank id ends the row here. A repeated id still goes on to the existence test, so it
    // can draw two JPN_015 notices.
    if (!check_required_unique(
            b, first, id, r.line,
            {.code = "JPN_015",
             .entity_type = EntityType::Route,
             .file = "routes_jp.txt",
             .field = "route_id",
             .label = "routes_jp.txt route_id",
             .blank_expected = "routes.txt'te tanımlı route_id",
             .blank_message = "routes_jp.txt satırında route_id eksik.",
             .blank_remediation = "routes_jp.txt'te routes.txt'te tanımlı bir route_id kullanın.",
             .repeat_remediation = "Her routes_jp kaydı için benzersiz bir route_id kullanın."}))
      continue;
    if (routes.contains(id) || routes_unread) continue;
    b.emit({.code = "JPN_015",
            .entity_type = EntityType::Route,
            .entity_id = std::string(id),
            .scope_key = std::string(id),
            .file = "routes_jp.txt",
            .line = r.line,
            .field = "route_id",
            .observed = std::string(id),
            .message = fmt::format("routes_jp.txt route_id '{}' routes.txt'te tanımlı değil.", id),
            .remediation = "route_id değerini routes.txt'te tanımlı bir rota ile eşleştirin."});
  }
}

// The date is checked only when present. A present but empty value fails the length test and is
// reported. pattern_jp.txt is checked before routes_jp.txt.
void check_route_update_dates(JpBlock& b) {
  const auto report = [&](std::string_view file, const std::string& id, const std::string& date,
                          std::uint64_t line) {
    b.emit(
        {.code = "JPN_016",
         .entity_type = EntityType::Row,
         .entity_id = id,
         .file = std::string(file),
         .line = line,
         .field = "route_update_date",
         .observed = date,
         .expected = "YYYYMMDD",
         .message = fmt::format("{} route_update_date '{}' geçerli bir tarih değil.", file, date),
         .remediation = "route_update_date değerini geçerli bir YYYYMMDD tarihi olarak girin."});
  };
  for (const auto& p : b.records().pattern_jp)
    if (p.route_update_date && !valid_gtfs_jp_date(*p.route_update_date))
      report("pattern_jp.txt", p.jp_pattern_id, *p.route_update_date, p.line);
  for (const auto& r : b.records().routes_jp)
    if (r.route_update_date && !valid_gtfs_jp_date(*r.route_update_date))
      report("routes_jp.txt", r.route_id, *r.route_update_date, r.line);
}

// Same blank and repeat rule as office ids, applied to trimmed jp_pattern_id values.
void check_pattern_ids(JpBlock& b) {
  FirstSeen first;
  for (const auto& p : b.records().pattern_jp)
    check_required_unique(
        b, first, trim(p.jp_pattern_id), p.line,
        {.code = "JPN_017",
         .entity_type = EntityType::Row,
         .file = "pattern_jp.txt",
         .field = "jp_pattern_id",
         .label = "jp_pattern_id",
         .blank_expected = "dolu ve tekil",
         .blank_message = "pattern_jp.txt satırında jp_pattern_id eksik — dosya mevcutsa bu alan "
                          "zorunludur.",
         .blank_remediation = "pattern_jp.txt'teki her satıra benzersiz bir jp_pattern_id girin.",
         .repeat_remediation = "Her duruş paterni için benzersiz bir jp_pattern_id kullanın."});
}

// The check is skipped when declarations_incomplete holds for pattern_jp.txt. Trips with no
// jp_pattern_id in the pool are not checked.
void check_trip_patterns(JpBlock& b) {
  if (declarations_incomplete(b.input.availability, {"pattern_jp.txt"})) return;
  const auto& rec = b.records();
  IdSet patterns;
  for (const auto& p : rec.pattern_jp)
    if (!p.jp_pattern_id.empty()) patterns.insert(p.jp_pattern_id);
  for (const auto& t : rec.trips) {
    const auto pattern = k2::trips::pooled(rec.trip_intern.jp_pattern_id_pool, t.jp_pattern_id_idx);
    if (pattern.empty() || patterns.contains(pattern)) continue;
    b.emit(
        {.code = "JPN_018",
         .entity_type = EntityType::Trip,
         .entity_id = t.trip_id,
         .scope_key = t.trip_id,
         .file = "trips.txt",
         .line = t.line,
         .field = "jp_pattern_id",
         .observed = std::string(pattern),
         .message =
             fmt::format("'{}' seferindeki jp_pattern_id '{}' pattern_jp.txt'te tanımlı değil.",
                         t.trip_id, pattern),
         .remediation = "jp_pattern_id değerini pattern_jp.txt'te tanımlı bir paterne bağlayın."});
  }
}

// Rows with an empty row map are skipped. The URL and phone checks are independent, so one office
// row can give two JPN_020 notices.
void check_office_contacts(JpBlock& b) {
  for (const auto& o : b.records().office_jp) {
    if (o.row_map.empty()) continue;
    const auto url = row_field(o.row_map, "office_url");
    if (!url.empty() && !k2::common::looks_like_url(url)) {
      b.emit({.code = "JPN_020",
              .entity_type = EntityType::Agency,
              .entity_id = o.office_id,
              .scope_key = o.office_id,
              .file = "office_jp.txt",
              .line = o.line,
              .field = "office_url",
              .observed = std::string(url),
              .expected = "http:// veya https:// URL",
              .message = fmt::format(
                  "office_url '{}' geçerli bir http/https URL'si gibi görünmüyor.", url),
              .remediation = "office_url için geçerli bir http/https URL'si kullanın."});
    }
    const auto phone = row_field(o.row_map, "office_phone");
    if (!phone.empty() && suspicious_phone(phone)) {
      b.emit({.code = "JPN_020",
              .entity_type = EntityType::Agency,
              .entity_id = o.office_id,
              .scope_key = o.office_id,
              .file = "office_jp.txt",
              .line = o.line,
              .field = "office_phone",
              .observed = std::string(phone),
              .expected = "telefon numarası",
              .message = fmt::format(
                  "office_phone '{}' geçerli bir telefon numarası gibi görünmüyor.", phone),
              .remediation = "office_phone alanına aranabilir bir telefon numarası girin."});
    }
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
