// JPN_006
#include <array>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k4_cross_ref/fares/fares_input.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// The raw cells that make two fare rows the same fare.
constexpr std::array<std::string_view, 5> kFareProfileColumns = {
    "price", "currency_type", "payment_method", "transfers", "transfer_duration"};
// Upper bounds used by usable_fare: a parsed payment_method must be 0 or 1, and a parsed transfers
// value must be at most 2.
constexpr std::uint32_t kMaxPaymentMethod = 1;
constexpr std::uint32_t kMaxTransfers = 2;
// fare_rules.txt becomes required only once the feed has at least this many distinct fare
// profiles; a single profile can apply to every route without rules.
constexpr std::size_t kMinFareProfiles = 2;

// Builds one key per fare_attributes row from the raw cells of the five profile columns, with a
// missing column left as an empty view, and counts the distinct keys. Rows that differ only in
// fare_id count once; two rows priced 200 and 300 but otherwise identical give 2. The keys are
// views into each row_map, so the records must outlive the set.
std::size_t distinct_fare_profiles(const k2::EntityRecords& rec) {
  absl::flat_hash_set<std::array<std::string_view, kFareProfileColumns.size()>> profiles;
  for (const auto& f : rec.fare_attributes) {
    std::array<std::string_view, kFareProfileColumns.size()> cells{};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto it = f.row_map.find(kFareProfileColumns[i]);
      if (it != f.row_map.end()) cells[i] = it->second;
    }
    profiles.insert(cells);
  }
  return profiles.size();
}

// A fare is usable only when its trimmed fare_id is non-empty, is_priced_fare accepts it, and
// payment_method parsed to at most 1. For transfers, a parsed value must be at most 2; with no
// parsed value, the raw cell must be blank, so a non-blank cell that failed to parse makes the
// fare unusable.
bool usable_fare(const k2::fare_attributes::FareAttributeRecord& f) {
  if (gtfs_platform::trim_white_space(f.fare_id).empty()) return false;
  if (!is_priced_fare(f)) return false;
  if (!f.payment_method || *f.payment_method > kMaxPaymentMethod) return false;
  if (f.transfers) return *f.transfers <= kMaxTransfers;
  return row_field(f.row_map, "transfers").empty();
}

}  // namespace

// Emits at most one feed-level JPN_006. It fires when no fare row is usable, or when usable fares
// form two or more distinct profiles while fare_rules is empty.
void check_jp_fare_coverage(JpBlock& b) {
  const auto& rec = b.records();
  const auto profiles = distinct_fare_profiles(rec);
  bool usable = false;
  if (!rec.fare_attributes.empty()) {
    // In auto mode, any non-empty fare_attributes counts as usable, without validating individual
    // rows.
    if (b.is_auto()) {
      usable = true;
    } else {
      for (const auto& f : rec.fare_attributes)
        if (usable_fare(f)) {
          usable = true;
          break;
        }
    }
  }
  // Three fare rows forming two distinct profiles, with no fare_rules rows, give unmapped; the
  // same rows with a single profile return early below.
  const bool unmapped = usable && profiles >= kMinFareProfiles && rec.fare_rules.empty();
  if (usable && !unmapped) return;

  // A null presence set means presence is unknown, so fare_file_absent stays false and the review
  // variant cannot be chosen.
  const bool fare_file_absent = b.input.availability.present != nullptr &&
                                !b.input.availability.present->contains("fare_attributes.txt");
  // Only a V4 feed whose fare_attributes.txt is absent gets the manual-review variant; a V4 file
  // that is present but has no usable rows falls to the stricter message below.
  const bool review = b.v4() && fare_file_absent;

  std::string_view message;
  // The branches are checked in priority order: review, then unmapped, then V3, then V4, then the
  // generic text.
  if (review) {
    message =
        "GTFS-JP V4'te fare_attributes.txt normalde zorunludur; ücretlerin tamamı bu formatta "
        "temsil edilemeyen karmaşık tarifelerden oluşuyorsa dosya dışarıda bırakılabilir. Elle "
        "inceleme gerekir; bu bilgi bulgusu puan düşürmez.";
  } else if (unmapped) {
    message =
        "GTFS-JP feed'inde farklı ücret profilleri var ancak fare_rules.txt bunları hat veya "
        "bölgelere eşlemiyor.";
  } else if (b.v3()) {
    message =
        "GTFS-JP V3'te fare_attributes.txt zorunludur ancak dosya eksik, boş veya kullanılabilir "
        "kayıt içermiyor.";
  } else if (b.v4()) {
    message =
        "GTFS-JP V4 ücret dosyası mevcut olsa da kullanılabilir fare_attributes kaydı "
        "içermiyor; karmaşık ücret istisnası boş veya bozuk dosyayı kapsamaz.";
  } else {
    message =
        "GTFS-JP ücret kapsamı için fare_attributes.txt eksik, boş veya kullanılabilir kayıt "
        "içermiyor.";
  }

  // The notice points at fare_rules for the unmapped case and at fare_attributes for every other
  // case.
  auto& n =
      b.emit({.code = "JPN_006",
              .entity_type = gtfs_core::EntityType::Feed,
              .file = unmapped ? "fare_rules.txt" : "fare_attributes.txt",
              .field = unmapped ? "fare_rules" : "fare_attributes",
              .message = std::string(message),
              .remediation = "fare_attributes.txt'i ekleyin; hatlara/alanlara göre farklı ücret "
                             "profilleri varsa fare_rules.txt ile bunları eşleyin."});
  // The review case is softened after emitting, by writing through the returned reference:
  // severity drops to Info and the remediation text is replaced.
  if (review) {
    n.severity = gtfs_core::Severity::Info;
    n.remediation =
        "Ücret tarifesinin MLIT karmaşık ücret istisnasına uyduğunu elle doğrulayın; "
        "uymuyorsa fare_attributes.txt ekleyin.";
  }
  // message_variant records which of the three cases fired, so consumers can tell them apart
  // without parsing the message.
  n.details = gtfs_core::notice::Details{
      {"message_variant", review ? "missing_review" : (unmapped ? "missing_rules" : "unusable")},
      {"review_required", review ? "true" : "false"}};
}

}  // namespace gtfs_pipeline::k4_cross_ref
