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
#include "pipeline/common/hash_shards.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "pipeline/k4_cross_ref/translation_records.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::translations::TranslationRecord;

// The six parts that write_key joins, in the same order. It serves as the field of TRN_005 and
// TRN_006.
constexpr std::string_view kKeyFields =
    "table_name|field_name|language|record_id|record_sub_id|field_value";
constexpr std::string_view kSameLanguage = "TRN_007";
// Rows one job of the worker pool hashes the keys of.
constexpr std::size_t kRowsPerHashJob = 16384;

// An optional '+' and one or more ASCII digits, below 4294967295.
std::optional<std::uint32_t> parse_sub_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Stops as soon as the value reaches the uint32 maximum, so the uint64 never overflows.
    // Examples: "+12" gives 12, while "-1", "" and "+" give nullopt.
    if (value >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The trip has a stop_times row with this stop_sequence.
bool trip_has_sequence(const k2::stop_times::StopTimesIndex& index,
                       const k2::stop_times::RowRange& range, std::uint32_t sequence) {
  // The range is clamped to the rows, so an out-of-range pair gives an empty search. lower_bound
  // needs the trip's rows sorted by stop_sequence.
  const auto end = std::min<std::size_t>(range.second, index.rows.size());
  const auto start = std::min<std::size_t>(range.first, end);
  const auto first = index.rows.begin() + static_cast<std::ptrdiff_t>(start);
  const auto last = index.rows.begin() + static_cast<std::ptrdiff_t>(end);
  const auto it = std::lower_bound(first, last, sequence, [](const auto& row, std::uint32_t s) {
    return row.stop_sequence < s;
  });
  // For a trip with sequences 1, 3 and 5, searching 4 lands on 5 and returns false.
  return it != last && it->stop_sequence == sequence;
}

// A row's key: table, field, language, record id, record sub-id and field
// value joined by '|', written over `out`.
void write_key(const TranslationRecord& t, std::string& out) {
  const auto text = [](const auto& cell) {
    return cell ? std::string_view(*cell) : std::string_view();
  };
  // An absent cell writes as an empty part. For example, "stops|stop_name|en|S1||Central" has no
  // sub-id.
  const std::string_view parts[] = {t.table_name,      t.field_name,          t.language,
                                    text(t.record_id), text(t.record_sub_id), text(t.field_value)};
  // Five separators plus the parts' lengths give the exact size, so the key is written with one
  // resize. Reusing out keeps its capacity across rows.
  std::size_t size = std::size(parts) - 1;
  for (const auto part : parts) size += part.size();
  out.resize(size);
  char* at = out.data();
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    if (i > 0) *at++ = '|';
    at = std::copy(parts[i].begin(), parts[i].end(), at);
  }
}

// Rows with a key: table, field and language, and a record id, a field value
// or the feed_info table.
bool has_key(const TranslationRecord& t) {
  if (t.table_name.empty() || t.field_name.empty() || t.language.empty()) return false;
  // A feed_info row needs neither a record id nor a field value to have a key.
  return t.record_id || t.table_name == "feed_info" || t.field_value;
}

using hash_shards::RepeatedRow;

// Tells whether two rows' keys are equal, writing them out into buffers of
// its own.
struct SameKey {
  const std::vector<TranslationRecord>* rows;
  std::string first;
  std::string second;

  bool operator()(std::size_t a, std::size_t b) {
    write_key((*rows)[a], first);
    write_key((*rows)[b], second);
    return first == second;
  }
};

// The repeats of the rows' keys, in row order. Each key is hashed once, in
// blocks on the pool.
std::vector<RepeatedRow> repeated_keys(const std::vector<TranslationRecord>& rows) {
  // Rows without a key keep hash 0. The same has_key filter passed below leaves them out of the
  // comparison.
  std::vector<std::size_t> hashes(rows.size());
  const std::size_t jobs = (rows.size() + kRowsPerHashJob - 1) / kRowsPerHashJob;
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    // One key buffer per job, reused for every row of the block.
    std::string key;
    const std::size_t end = std::min(rows.size(), (job + 1) * kRowsPerHashJob);
    for (std::size_t row = job * kRowsPerHashJob; row < end; ++row) {
      if (!has_key(rows[row])) continue;
      write_key(rows[row], key);
      hashes[row] = absl::Hash<std::string_view>{}(key);
    }
  });
  return hash_shards::repeated_rows(
      rows.size(), [&](std::size_t row) { return hashes[row]; },
      [&](std::size_t row) { return has_key(rows[row]); },
      [&] { return SameKey{.rows = &rows, .first = {}, .second = {}}; });
}

using Found = std::vector<notice_factory::Finding>;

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
    const auto& translations = in_.records.translations;
    const std::vector<RepeatedRow> repeats = repeated_keys(translations);
    // Rows in the feed's own language are numbered in turn; more than one of
    // them fold into a single notice for the feed, so theirs are not made.
    const auto in_feed_language = static_cast<std::size_t>(
        std::count_if(translations.begin(), translations.end(),
                      [&](const TranslationRecord& t) { return is_feed_language(t); }));
    // The rows are checked on their own, block by block on the pool.
    const auto check_rows = [&](std::size_t from, std::size_t to) {
      state_.emit_by_blocks(to - from, [&](std::size_t first, std::size_t last, Found& out) {
        // repeats are in row order, so the block finds its first repeat once and then steps
        // through it alongside i.
        auto repeat = first_repeat_from(repeats, from + first);
        for (std::size_t i = from + first; i < from + last; ++i) {
          const auto& t = translations[i];
          missing_stop_time(out, t);
          missing_record(out, t);
          if (is_feed_language(t)) out.emplace_back();  // its number only: folded below
          if (repeat != repeats.end() && repeat->row == i) {
            repeated_key(out, t, translations[repeat->first_row]);
            ++repeat;
          }
        }
      });
    };
    // With several feed-language rows, one feed notice follows all rows' findings. For example, 3
    // such rows give observed "3".
    if (in_feed_language != 1) {
      check_rows(0, translations.size());
      if (in_feed_language > 1) emit_feed_language_count(in_feed_language);
      return;
    }
    // The one row in the feed language is checked in turn: its notice keeps
    // its number but comes after the other rows'.
    const auto row = static_cast<std::size_t>(
        std::find_if(translations.begin(), translations.end(),
                     [&](const TranslationRecord& t) { return is_feed_language(t); }) -
        translations.begin());
    check_rows(0, row);
    const auto& t = translations[row];
    Found found;
    missing_stop_time(found, t);
    missing_record(found, t);
    // This row's TRN_010 and TRN_004 findings go out before its same-language notice, in the same
    // order check_rows uses.
    for (auto& finding : found) state_.emit(std::move(finding));
    found.clear();
    same_language(found, t);
    // notice() takes the next number from the counter now, so the notice ranks right after the
    // row's earlier findings. It is pushed only after every later row. same_language always
    // appends one finding, so front() exists.
    gtfs_core::Notice held = notice(state_.counter, std::move(found.front()));
    found.clear();
    // The row's repeat, if any, follows its held notice in numbering, keeping the same per-row
    // order as check_rows.
    const auto repeat = first_repeat_from(repeats, row);
    if (repeat != repeats.end() && repeat->row == row)
      repeated_key(found, t, translations[repeat->first_row]);
    for (auto& finding : found) state_.emit(std::move(finding));
    check_rows(row + 1, translations.size());
    state_.notices.push_back(std::move(held));
  }

 private:
  const K4Input& in_;
  K4State& state_;
  std::string_view feed_lang_;
  ExtraRecordIds extra_;

  // lower_bound relies on repeats being sorted by row.
  static std::vector<RepeatedRow>::const_iterator first_repeat_from(
      const std::vector<RepeatedRow>& repeats, std::size_t row) {
    return std::lower_bound(repeats.begin(), repeats.end(), row,
                            [](const RepeatedRow& r, std::size_t at) { return r.row < at; });
  }

  // More than one row in the feed language: one notice for the feed.
  void emit_feed_language_count(std::size_t in_feed_language) {
    const std::string count = std::to_string(in_feed_language);
    // One notice for the whole feed, with no line and no entity id.
    state_.emit({.code = kSameLanguage,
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

  void missing_stop_time(Found& out, const TranslationRecord& t) const {
    // Needs both record ids. A trip that has no rows in the stop_times index is skipped rather
    // than reported here.
    if (t.table_name != "stop_times" || !t.record_id || !t.record_sub_id) return;
    const auto& index = in_.records.stop_times_index;
    const auto range = index.trip_ranges.find(*t.record_id);
    if (range == index.trip_ranges.end()) return;
    const auto sequence = parse_sub_id(*t.record_sub_id);
    // A sub-id that does not parse counts as missing and gets TRN_010, as does a parsed sequence
    // the trip lacks.
    if (sequence && trip_has_sequence(index, range->second, *sequence)) return;
    out.push_back({.code = "TRN_010",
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

  void missing_record(Found& out, const TranslationRecord& t) const {
    if (!t.record_id) return;
    // Found and NotCovered both return. Only a Missing record goes on.
    if (translation_record_exists(in_.entity_map, extra_, t.table_name, *t.record_id) !=
        RecordLookup::Missing)
      return;
    // A Missing answer from an unreadable file is dropped, since the record cannot be known to be
    // absent.
    if (translation_target_unreadable(in_, t.table_name)) return;
    out.push_back({.code = "TRN_004",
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

  bool is_feed_language(const TranslationRecord& t) const {
    // An empty feed language never matches, even a row with an empty language.
    return !feed_lang_.empty() && t.language == feed_lang_;
  }

  void same_language(Found& out, const TranslationRecord& t) const {
    out.push_back(
        {.code = kSameLanguage,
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
         .remediation = "Çevirileri yalnızca feed_lang'dan farklı diller için ekleyin."});
  }

  static void repeated_key(Found& out, const TranslationRecord& t, const TranslationRecord& first) {
    // Compares the two rows' translation texts. Equal texts give TRN_005 and different ones give
    // TRN_006. The notice names this row's line, not the first row's.
    const bool same = first.translation == t.translation;
    const std::string observed = fmt::format("{}/{}/{}", t.table_name, t.field_name, t.language);
    out.push_back(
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
  // Each call builds a new check, so extra_ and feed_lang_ are taken from the input afresh.
  TranslationCheck(in, state).run();
}

}  // namespace gtfs_pipeline::k4_cross_ref
