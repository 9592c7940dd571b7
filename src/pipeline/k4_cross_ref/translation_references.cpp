// TRN_010, TRN_004, TRN_007, TRN_006, TRN_005
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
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

// A row's key: table, field, language, record id, record sub-id and field
// value joined by '|', written over `out`.
void write_key(const TranslationRecord& t, std::string& out) {
  const auto text = [](const auto& cell) {
    return cell ? std::string_view(*cell) : std::string_view();
  };
  const std::string_view parts[] = {t.table_name,     t.field_name,          t.language,
                                    text(t.record_id), text(t.record_sub_id), text(t.field_value)};
  std::size_t size = std::size(parts) - 1;
  for (const auto part : parts) size += part.size();
  out.resize(size);
  char* at = out.data();
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    if (i > 0) *at++ = '|';
    at = std::copy(parts[i].begin(), parts[i].end(), at);
  }
}

// Row positions keyed by their rows' keys: each row's key is hashed once, from
// a reused buffer, and two rows' keys are written out again only when their
// hashes are equal.
struct RowKeys {
  const std::vector<TranslationRecord>* rows = nullptr;
  std::vector<std::size_t> hashes;  // per row hashed so far
  std::string first;                // buffers of a comparison
  std::string second;
};
struct RowKeyHash {
  RowKeys* keys;
  std::size_t operator()(std::size_t row) const { return keys->hashes[row]; }
};
struct RowKeyEq {
  RowKeys* keys;
  bool operator()(std::size_t a, std::size_t b) const {
    if (keys->hashes[a] != keys->hashes[b]) return false;
    write_key((*keys->rows)[a], keys->first);
    write_key((*keys->rows)[b], keys->second);
    return keys->first == keys->second;
  }
};

class TranslationCheck {
 public:
  TranslationCheck(const K4Input& in, K4State& state)
      : in_(in),
        state_(state),
        feed_lang_(in.records.feed_info.empty()
                       ? std::string_view()
                       : std::string_view(in.records.feed_info.front().feed_lang)),
        extra_(translation_extra_record_ids(in.records)),
        first_rows_(0, RowKeyHash{&keys_}, RowKeyEq{&keys_}) {
    keys_.rows = &in.records.translations;
    keys_.hashes.resize(in.records.translations.size());
    first_rows_.reserve(in.records.translations.size());  // room for every row without a rehash
  }

  void run() {
    const auto& translations = in_.records.translations;
    for (std::size_t i = 0; i < translations.size(); ++i) {
      const auto& t = translations[i];
      missing_stop_time(t);
      missing_record(t);
      same_language(t);
      repeated_key(t, i);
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
  // The first row of each key.
  RowKeys keys_;
  absl::flat_hash_set<std::size_t, RowKeyHash, RowKeyEq> first_rows_;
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
                 .entity_id = std::string(*t.record_id),
                 .scope_key = std::string(*t.record_id),
                 .file = std::string(kTranslationsFile),
                 .line = t.line,
                 .field = "record_sub_id",
                 .observed = std::string(*t.record_sub_id),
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
                 .entity_id = std::string(*t.record_id),
                 .file = std::string(kTranslationsFile),
                 .line = t.line,
                 .field = "record_id",
                 .observed = std::string(*t.record_id),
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
                .entity_id = k2::common::owned_text(t.record_id),
                .scope_key = k2::common::owned_text(t.record_id),
                .file = std::string(kTranslationsFile),
                .line = t.line,
                .field = "language",
                .observed = std::string(t.language),
                .expected = fmt::format("≠ {}", feed_lang_),
                .message = fmt::format("Çeviri dili '{}' feed_lang '{}' ile aynı — orijinal dilde "
                                       "çeviri gereksiz.",
                                       t.language, feed_lang_),
                .remediation = "Çevirileri yalnızca feed_lang'dan farklı diller için ekleyin."}));
  }

  void repeated_key(const TranslationRecord& t, std::size_t row) {
    if (t.table_name.empty() || t.field_name.empty() || t.language.empty()) return;
    if (!t.record_id && t.table_name != "feed_info" && !t.field_value) return;
    write_key(t, keys_.first);
    keys_.hashes[row] = absl::Hash<std::string_view>{}(keys_.first);
    const auto [it, inserted] = first_rows_.insert(row);
    if (inserted) return;
    const bool same = in_.records.translations[*it].translation == t.translation;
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
