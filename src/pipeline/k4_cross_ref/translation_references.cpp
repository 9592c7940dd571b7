// TRN_010, TRN_004, TRN_007, TRN_006, TRN_005
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "pipeline/k4_cross_ref/translation_records.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::translations::TranslationRecord;

constexpr std::string_view kKeyFields =
    "table_name|field_name|language|record_id|record_sub_id|field_value";

// An optional '+' and one or more ASCII digits, below 4294967295.
std::optional<std::uint32_t> parse_sub_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The trip has a stop_times row with this stop_sequence.
bool trip_has_sequence(const k2::stop_times::StopTimesIndex& index,
                       const k2::stop_times::RowRange& range, std::uint32_t sequence) {
  const auto end = std::min<std::size_t>(range.second, index.rows.size());
  const auto start = std::min<std::size_t>(range.first, end);
  const auto first = index.rows.begin() + static_cast<std::ptrdiff_t>(start);
  const auto last = index.rows.begin() + static_cast<std::ptrdiff_t>(end);
  const auto it = std::lower_bound(first, last, sequence, [](const auto& row, std::uint32_t s) {
    return row.stop_sequence < s;
  });
  return it != last && it->stop_sequence == sequence;
}

class TranslationCheck {
 public:
  TranslationCheck(const K4Input& in, K4State& state)
      : in_(in),
        state_(state),
        feed_lang_(in.records.feed_info.empty()
                       ? std::string_view()
                       : std::string_view(in.records.feed_info.front().feed_lang)),
        extra_(translation_extra_record_ids(in.records)) {}

  void run() {
    for (const auto& t : in_.records.translations) {
      missing_stop_time(t);
      missing_record(t);
      same_language(t);
      repeated_key(t);
    }
    if (pending_.size() <= 1) {
      for (auto& n : pending_) state_.notices.push_back(std::move(n));
      return;
    }
    const std::string count = std::to_string(pending_.size());
    state_.emit({.code = "TRN_007",
                 .entity_type = EntityType::Feed,
                 .file = std::string(kTranslationsFile),
                 .field = "language",
                 .observed = count,
                 .expected = fmt::format("≠ {}", feed_lang_),
                 .message = fmt::format("Feed genelinde {} çeviri satırı feed_lang ('{}') ile aynı "
                                        "dilde — orijinal dilde çeviri gereksiz.",
                                        count, feed_lang_),
                 .remediation = "feed_lang ile aynı dildeki çeviri satırlarını "
                                "translations.txt'ten kaldırın."});
  }

 private:
  const K4Input& in_;
  K4State& state_;
  std::string_view feed_lang_;
  ExtraRecordIds extra_;
  // Key of a translation row -> translation of the first row with that key.
  absl::flat_hash_map<std::string, std::string_view> keys_;
  std::vector<gtfs_core::Notice> pending_;

  void missing_stop_time(const TranslationRecord& t) {
    if (t.table_name != "stop_times" || !t.record_id || !t.record_sub_id) return;
    const auto& index = in_.records.stop_times_index;
    const auto range = index.trip_ranges.find(*t.record_id);
    if (range == index.trip_ranges.end()) return;
    const auto sequence = parse_sub_id(*t.record_sub_id);
    if (sequence && trip_has_sequence(index, range->second, *sequence)) return;
    state_.emit({.code = "TRN_010",
                 .entity_type = EntityType::Translation,
                 .entity_id = *t.record_id,
                 .scope_key = *t.record_id,
                 .file = std::string(kTranslationsFile),
                 .line = t.line,
                 .field = "record_sub_id",
                 .observed = *t.record_sub_id,
                 .expected = "stop_sequence",
                 .message = "record_sub_id, record_id ile belirlenen trip içindeki geçerli bir "
                            "stop_sequence değil.",
                 .remediation = "record_sub_id değerini ilgili trip içindeki stop_sequence "
                                "değerine ayarlayın."});
  }

  void missing_record(const TranslationRecord& t) {
    if (!t.record_id) return;
    if (translation_record_exists(in_.entity_map, extra_, t.table_name, *t.record_id) !=
        RecordLookup::Missing)
      return;
    if (translation_target_unreadable(in_, t.table_name)) return;
    state_.emit({.code = "TRN_004",
                 .entity_type = EntityType::Translation,
                 .entity_id = *t.record_id,
                 .file = std::string(kTranslationsFile),
                 .line = t.line,
                 .field = "record_id",
                 .observed = *t.record_id,
                 .message = fmt::format("record_id '{}' table_name='{}' tablosunda bulunamadı.",
                                        *t.record_id, t.table_name),
                 .remediation = "Mevcut bir kaydın ID'sini kullanın ya da satırı kaldırın."});
  }

  void same_language(const TranslationRecord& t) {
    if (feed_lang_.empty() || t.language != feed_lang_) return;
    pending_.push_back(
        notice(state_.counter,
               {.code = "TRN_007",
                .entity_type = EntityType::Translation,
                .entity_id = t.record_id,
                .scope_key = t.record_id,
                .file = std::string(kTranslationsFile),
                .line = t.line,
                .field = "language",
                .observed = t.language,
                .expected = fmt::format("≠ {}", feed_lang_),
                .message = fmt::format("Çeviri dili '{}' feed_lang '{}' ile aynı — orijinal dilde "
                                       "çeviri gereksiz.",
                                       t.language, feed_lang_),
                .remediation = "Çevirileri yalnızca feed_lang'dan farklı diller için ekleyin."}));
  }

  void repeated_key(const TranslationRecord& t) {
    if (t.table_name.empty() || t.field_name.empty() || t.language.empty()) return;
    std::string_view record_part;
    if (t.record_id)
      record_part = *t.record_id;
    else if (t.table_name != "feed_info" && !t.field_value)
      return;
    std::string key =
        fmt::format("{}|{}|{}|{}|{}|{}", t.table_name, t.field_name, t.language, record_part,
                    t.record_sub_id.value_or(""), t.field_value.value_or(""));
    const auto [it, inserted] = keys_.try_emplace(std::move(key), t.translation);
    if (inserted) return;
    const bool same = it->second == t.translation;
    const std::string observed = fmt::format("{}/{}/{}", t.table_name, t.field_name, t.language);
    state_.emit(
        {.code = same ? "TRN_005" : "TRN_006",
         .entity_type = EntityType::Translation,
         .file = std::string(kTranslationsFile),
         .line = t.line,
         .field = std::string(kKeyFields),
         .observed = observed,
         .message =
             same ? fmt::format("table_name='{}', field_name='{}', language='{}' için aynı çeviri "
                                "değeri ('{}') birden çok satırda tekrarlanıyor.",
                                t.table_name, t.field_name, t.language, t.translation)
                  : fmt::format("table_name='{}', field_name='{}', language='{}' kombinasyonu "
                                "farklı çeviri değerleriyle tekrarlanıyor; hangisinin geçerli "
                                "olduğu belirsiz.",
                                t.table_name, t.field_name, t.language),
         .remediation = same ? "Yinelenen çeviri satırını kaldırın."
                             : "Aynı kayıt için aynı dilde yalnızca bir çeviri tanımlayın."});
  }
};

}  // namespace

void check_translation_references(const K4Input& in, K4State& state) {
  TranslationCheck(in, state).run();
}

}  // namespace gtfs_pipeline::k4_cross_ref
