/*
 * Turns the streamed validators' findings into notices appended to a NoticeSink. add_file_notice
 * builds every notice with entity type File and the file name as identifier, passing the sink's
 * counter along. Reopen and read failures become ARC_009. The per-record checks report ARC_012,
 * ARC_034, ARC_018, ARC_021 and ARC_030. The end-of-file reports turn the padding tally, the
 * unclosed-quote flag and the RFC 4180 accumulator into DQ_016, ARC_013 and ARC_033. ARC_021 and
 * ARC_030 are reported at most once per file through flags the caller holds, and when the sink
 * carries Arc012Firsts, later ARC_012s of one kind fold into the first.
 */
#include "pipeline/k2/streamed/streamed_checks.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"
#include "pipeline/k1_parse/checks/problem_bytes.hpp"
#include "pipeline/k1_parse/checks/row_checks.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::streamed {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;

// The remediation texts are user-facing Turkish strings carried verbatim into each notice.
constexpr std::string_view kArc009Remediation = "ZIP arşivini kontrol edin.";
// Value of the message-variant detail that marks an ARC_009 as a failed read rather than the
// default wording.
constexpr std::string_view kReadErrorVariant = "read_error";
constexpr std::string_view kArc034Remediation =
    "Dosyanın ortasındaki tekrar eden başlık satırını kaldırın; genellikle iki dosyanın uç uca "
    "eklenmesinden doğar.";
constexpr std::string_view kArc018Remediation = "Boş satırları kaldırın.";
constexpr std::string_view kArc021Remediation =
    "Alan değerlerindeki kontrol/yazdırılamaz karakterleri kaldırın; geçerli Unicode harfler (ü, "
    "ö, 漢字 vb.) sorun değildir.";
constexpr std::string_view kArc030Remediation =
    "Alan değerlerindeki sekme ve satır sonu karakterlerini kaldırın; çok satırlı metni tek satıra "
    "indirin.";
constexpr std::string_view kPaddingRemediation =
    "Değerlerdeki gereksiz baştaki/sondaki boşlukları kaldırın; ayraç olarak ', ' değil ',' "
    "kullanın.";

// A finding about the whole file or one of its records: entity type File,
// the file name as entity identifier.
Notice& add_file_notice(const NoticeSink& sink, std::string_view code,
                        std::optional<std::uint64_t> line, common::OptText field,
                        common::OptText observed, std::string message,
                        std::string_view remediation) {
  sink.notices.push_back(common::make_k2_notice_at(sink.counter,
                                                   {.entity_type = EntityType::File,
                                                    .entity_id = std::string(sink.file),
                                                    .file = sink.file,
                                                    .line = line},
                                                   {.code = code,
                                                    .field = std::move(field),
                                                    .observed = std::move(observed),
                                                    .message = std::move(message),
                                                    .remediation = remediation}));
  // The reference points into sink.notices and holds only until the next push_back into that
  // vector, so callers set severity or details on it at once.
  return sink.notices.back();
}

void report_bad_char(const NoticeSink& sink, bool& reported,
                     std::span<const std::string_view> fields, std::uint64_t line) {
  // Nothing is added when no field holds a bad character, and `reported` stays false, so later
  // records are still examined.
  const auto c = k1_parse::arc021_bad_char(fields);
  if (!c) return;
  add_file_notice(sink, "ARC_021", line, std::nullopt, k1_parse::code_point_label(*c),
                  k1_parse::arc021_message(sink.file, *c), kArc021Remediation);
  reported = true;
}

void report_bad_whitespace(const NoticeSink& sink, bool& reported,
                           std::span<const std::string_view> fields, std::uint64_t line) {
  const auto c = k1_parse::arc030_bad_whitespace(fields);
  if (!c) return;
  // The byte is widened through unsigned char so the label gets its 0–255 value rather than a
  // negative char.
  add_file_notice(sink, "ARC_030", line, std::nullopt,
                  k1_parse::code_point_label(static_cast<unsigned char>(*c)),
                  k1_parse::arc030_message(sink.file, *c), kArc030Remediation);
  reported = true;
}

}  // namespace

void report_open_failure(const NoticeSink& sink, const OpenFailure& failure) {
  // Kind kArchive means the archive itself failed to reopen; any other kind means the entry inside
  // it was not found.
  const std::string message =
      failure.kind == OpenFailure::Kind::kArchive
          ? fmt::format("'{}' ZIP yeniden açılamadı: {}.", sink.file, failure.text)
          : fmt::format("'{}' ZIP girdisi bulunamadı: {}.", sink.file, failure.text);
  add_file_notice(sink, "ARC_009", std::nullopt, std::nullopt, std::nullopt, message,
                  kArc009Remediation);
}

void report_read_failure(const NoticeSink& sink, std::string_view reader_text) {
  // The reader's text goes into both the observed value and the message.
  Notice& n = add_file_notice(
      sink, "ARC_009", std::nullopt, std::nullopt, std::string(reader_text),
      fmt::format("'{}' ZIP girdisi okunamadı: {}.", sink.file, reader_text), kArc009Remediation);
  // The translated message names the reader's text too, not the empty-file text.
  n.details = gtfs_core::notice::Details{
      {std::string(gtfs_core::notice::kMessageVariantDetail), std::string(kReadErrorVariant)}};
}

void check_field_count(const NoticeSink& sink, std::size_t field_count, std::size_t header_count,
                       std::uint64_t line) {
  // arc012_check yields nothing when the record's field count matches the header's.
  auto f = k1_parse::arc012_check(sink.file, line, field_count, header_count);
  if (!f) return;
  std::optional<std::size_t>* first = nullptr;
  // Selects the Arc012Firsts slot for this row's kind, short or long; with no Arc012Firsts every
  // mismatch becomes its own notice.
  if (sink.arc012 != nullptr)
    first = f->short_row ? &sink.arc012->short_row : &sink.arc012->long_row;
  // Folds only when the slot holds an index still inside the notice list.
  if (first != nullptr && *first && **first < sink.notices.size()) {
    // The counter advances for a folded row just as it does when a new notice is added.
    ++sink.counter;
    notice_factory::fold_into(sink.notices[**first], line);
    return;
  }
  Notice& n = add_file_notice(sink, "ARC_012", line, std::nullopt, std::move(f->observed_value),
                              std::move(f->message), f->remediation);
  // Short rows are lowered to Info; long rows keep the factory's severity.
  if (f->short_row) n.severity = gtfs_core::Severity::Info;
  if (first != nullptr) *first = sink.notices.size() - 1;
}

bool drop_header_repeat(const NoticeSink& sink, std::span<const std::string_view> fields,
                        const std::vector<std::string>& headers, std::uint64_t line) {
  // true means the caller drops this record after the ARC_034 notice.
  if (!k1_parse::arc034_is_header_repeat(fields, headers)) return false;
  add_file_notice(sink, "ARC_034", line, std::nullopt, std::nullopt,
                  fmt::format("'{}' {}. satırı başlık satırının tekrarı — veri olarak okunuyor.",
                              sink.file, line),
                  kArc034Remediation);
  return true;
}

bool drop_blank_record(const NoticeSink& sink, std::span<const std::string_view> fields,
                       std::uint64_t line) {
  // One field that is not blank after trimming ends the check at once, with no notice; fields " "
  // and "" both trim to empty and give ARC_018.
  for (const std::string_view f : fields)
    if (!gtfs_platform::trim_white_space(f).empty()) return false;
  add_file_notice(sink, "ARC_018", line, std::nullopt, std::nullopt,
                  fmt::format("'{}' {}. satırı tamamen boş.", sink.file, line), kArc018Remediation);
  return true;
}

void check_bad_char_once(const NoticeSink& sink, bool& reported,
                         std::span<const std::string_view> fields, std::uint64_t line) {
  // may_hold_problem_bytes is a cheap pre-filter that spares the full scan for most records.
  if (!reported && k1_parse::may_hold_problem_bytes(fields)) report_bad_char(sink, reported, fields, line);
}

void check_bad_whitespace_once(const NoticeSink& sink, bool& reported,
                               std::span<const std::string_view> fields, std::uint64_t line) {
  if (!reported && k1_parse::may_hold_problem_bytes(fields)) report_bad_whitespace(sink, reported, fields, line);
}

void check_characters_once(const NoticeSink& sink, bool& arc021_reported, bool& arc030_reported,
                           std::span<const std::string_view> fields, std::uint64_t line) {
  // One pre-filter serves both checks, and once both are reported no record is scanned again.
  if ((arc021_reported && arc030_reported) || !k1_parse::may_hold_problem_bytes(fields)) return;
  if (!arc021_reported) report_bad_char(sink, arc021_reported, fields, line);
  if (!arc030_reported) report_bad_whitespace(sink, arc030_reported, fields, line);
}

void report_padding_summary(const NoticeSink& sink, const k1_parse::PaddedValueTally& acc) {
  // summary yields nothing when no padded value was tallied, so no DQ_016 is added.
  auto s = acc.summary(sink.file);
  if (!s) return;
  Notice& n =
      add_file_notice(sink, "DQ_016", acc.first_line, std::move(s->field_list),
                      std::move(s->observed_value), std::move(s->message), kPaddingRemediation);
  // The evidence from the tally is attached as the notice's details.
  n.details = acc.evidence_details();
}

void report_unclosed_quote(const NoticeSink& sink, bool saw_unclosed_quote) {
  // ARC_013 is built by the shared helper only when the frame saw the data end inside quotes.
  if (saw_unclosed_quote)
    sink.notices.push_back(common::arc013_unclosed_stream(sink.file, sink.counter));
}

void report_rfc4180_summary(const NoticeSink& sink, const k1_parse::Rfc4180Acc& acc) {
  // arc033_summary yields nothing when no violation was recorded.
  if (auto n = common::arc033_summary(acc, sink.file, sink.counter))
    sink.notices.push_back(std::move(*n));
}

void account_violation(k1_parse::Rfc4180Acc& acc, const std::optional<Violation>& violation,
                       std::uint64_t line) {
  // Records nothing when the reader had no violation for this record.
  if (violation) k1_parse::record_violation(acc, line, violation->kind, violation->example);
}

}  // namespace gtfs_pipeline::k2::streamed
