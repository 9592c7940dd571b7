/*
 * Reads one root entry of the archive into a stored RawFile and its notices. read_root_text_file
 * reads the entry whole, or only the head of a large file, reports line breaks, size and optional
 * presence, and strips a byte-order mark. It then branches: a non-GTFS file keeps only its header
 * names and an unknown-file notice. A GTFS file is checked for UTF-8, then tokenized, checked for
 * header and rows, and stored. Each step writes into the shared StageState: notices, present,
 * empty and unavailable files, and the file table.
 */
#include "pipeline/k1_parse/csv/text_file.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/common/timing.hpp"
#include "pipeline/k1_parse/archive/entry_bytes.hpp"
#include "pipeline/k1_parse/archive/gtfs_files.hpp"
#include "pipeline/k1_parse/checks/header_check.hpp"
#include "pipeline/k1_parse/checks/row_scan.hpp"
#include "pipeline/k1_parse/csv/csv_parts.hpp"
#include "pipeline/k1_parse/csv/csv_tokenizer.hpp"
#include "pipeline/k1_parse/csv/utf8_text.hpp"
#include "pipeline/k1_parse/k1_notice.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::EntityType;
using gtfs_core::result::FatalError;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Sizes are reported as 32-bit values, and larger ones are clamped to this maximum.
constexpr std::uint64_t kSizeMax = std::numeric_limits<std::uint32_t>::max();
// Caps the data records tokenized from a custom file, whose header alone is used.
constexpr std::uint64_t kCustomHeaderRecords = 1;
// A large file's head yields its header and no data record.
constexpr std::uint64_t kLargeFileDataRecords = 0;
constexpr std::string_view kNoDataRemediation =
    "Dosyaya en az bir veri satırı ekleyin (veya gereksizse dosyayı kaldırın).";

std::uint32_t saturate_size(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min(v, kSizeMax));
}

// Bundles the stage state with the file's key and classification, so the helpers below share one
// notice sink.
struct FileContext {
  StageState& st;
  std::string key;
  bool gtfs = false;
  bool required = false;
  bool large = false;

  void add(Finding f) { st.out.notices.push_back(make_file_notice(st.counter, key, std::move(f))); }

  // calendar.txt and calendar_dates.txt excuse each other from being empty.
  bool calendar_pair_exempt() const {
    // Each file of the pair is exempt only when the other is marked present.
    return (key == kCalendarDatesFile && st.calendar_present) ||
           (key == kCalendarFile && st.calendar_dates_present);
  }

  void report_empty(std::string message) {
    if (calendar_pair_exempt()) return;
    // The file is listed as empty even when required; only the ARC_009 notice is limited to
    // optional files.
    st.empty_files.insert(key);
    if (!required)
      add({.code = "ARC_009", .message = std::move(message), .remediation = kNoDataRemediation});
  }
};

// At most one non-blank line in the text, a line being blank when it is empty
// after trimming white space. Lines end at LF, CRLF or a lone CR, so that a
// file written with CR line ends is not taken for a header alone.
bool at_most_one_nonblank_line(std::string_view text) {
  int nonblank = 0;
  std::size_t start = 0;
  // The <= check visits the last segment even after a final line break or in empty text; for
  // "id\r\n\r\n", only the segment "id" is non-blank, so the result is true.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    // A CRLF pair leaves an empty, blank line between its two bytes.
    if (!gtfs_platform::trim_white_space(text.substr(start, end - start)).empty() && ++nonblank > 1)
      return false;
    start = end + 1;
  }
  return true;
}

void read_custom_header(FileContext& f, std::string_view text) {
  // Invalid UTF-8 or a failed tokenize leaves no header names and adds no notice here.
  if (!is_valid_utf8(text)) return;
  auto tokens = tokenize_csv(text, {.max_data_records = kCustomHeaderRecords});
  const auto* ok = std::get_if<CsvTokens>(&tokens);
  if (!ok || ok->records.empty()) return;
  // Names are kept as a notice keeps a feed text: a custom file of one huge
  // first line does not stay in memory whole.
  std::vector<std::string> names;
  for (const Cell cell : ok->records[0])
    names.emplace_back(gtfs_core::notice::kept_text(gtfs_platform::trim_white_space(cell)));
  // A later read of the same key replaces the names stored earlier.
  f.st.out.custom_file_headers.insert_or_assign(f.key, std::move(names));
}

// Items 3 to 5: line breaks, size, optional file.
void report_entry_notes(FileContext& f, const EntryBytes& bytes, std::uint64_t size) {
  const std::string_view key = f.key;
  if (bytes.lone_cr)
    f.add({.code = "ARC_026",
           .observed = "CR not followed by LF",
           .message = fmt::format("'{}' CRLF veya LF dışında satır sonu içeriyor.", key),
           .remediation = "Satır sonlarını LF ya da CRLF olarak yeniden yazın."});
  // Every file read gets the informational size notice, even when its content fails later.
  f.add({.code = "ARC_011",
         .observed = fmt::format("{} bytes", size),
         .message = fmt::format("'{}' boyutu: {} bayt.", key, size),
         .remediation = "Bilgi amaçlı; düzeltme gerekmez."});
  if (f.gtfs && !f.required)
    f.add({.code = "ARC_006",
           .message = fmt::format("İsteğe bağlı dosya mevcut: '{}'.", key),
           .remediation = "Bilgi amaçlı; düzeltme gerekmez."});
}

// Reports a byte-order mark and checks the encoding of a GTFS file; false
// when the file is not UTF-8 (it is then unavailable).
bool decodes(FileContext& f, std::string_view text, bool has_bom) {
  const std::string_view key = f.key;
  if (has_bom)
    f.add({.code = "ARC_010",
           .observed = "UTF-8 BOM (EF BB BF)",
           .message =
               fmt::format("'{}' dosyasında UTF-8 BOM var — bazı parser'lar BOM'u ilk alan adının "
                           "parçası olarak okur.",
                           key),
           .remediation = "Dosyayı BOM olmadan UTF-8 olarak kaydedin (UTF-8 without BOM)."});
  // The validity check is split into as many parts as csv_part_count picks for this size and
  // processor count.
  const std::size_t parts =
      csv_part_count(text.size(), gtfs_platform::worker_pool::available_processors());
  if (is_valid_utf8_in_parts(text, parts)) return true;
  f.add({.code = "ARC_002",
         .message = fmt::format("'{}' UTF-8 kodlamasıyla okunamıyor.", key),
         .remediation = "Dosyayı UTF-8 kodlamasıyla yeniden kaydedin."});
  // The file becomes unavailable whether required or not; ARC_003 is added only for optional
  // files.
  f.st.out.partial.mark_unavailable(key);
  if (!f.required)
    f.add({.code = "ARC_003",
           .message = fmt::format("'{}' UTF-8 dışı olduğu için dosya atlandı.", key),
           .remediation = "Tüm GTFS dosyalarını UTF-8 kodlamasıyla kaydedin."});
  return false;
}

// Items 7 to 12: tokenizing, header and row checks, empty and header-only
// files, and the stored RawFile. `text` views `storage`.
void tokenize_and_store(FileContext& f, std::shared_ptr<CellStorage> storage, std::string_view text,
                        bool head_cut, std::string_view raw, const gtfs_platform::ZipEntry& entry,
                        std::uint32_t max_file_rows) {
  const std::string_view key = f.key;
  const auto timer = timing::Timer::start(fmt::format("K1::tokenize::{}", key), f.st.held_lines);
  // A large file's head is read alone; a file read whole is tokenized in
  // parts on the pool.
  const std::size_t processors = gtfs_platform::worker_pool::available_processors();
  // cut_head lets a quoted field still open at the end of a cut head end there, instead of failing
  // the tokenize.
  auto tokenized = f.large ? tokenize_csv(text, {.max_data_records = kLargeFileDataRecords,
                                                 .cut_head = head_cut})
                           : tokenize_csv_in_parts(text, csv_part_count(text.size(), processors));
  // On a tokenize failure the file gets ARC_013, is marked unavailable and is not stored.
  if (const auto* err = std::get_if<CsvTokenizeError>(&tokenized)) {
    f.add({.code = "ARC_013",
           .observed = std::string(err->text),
           .message = fmt::format("'{}' CSV tokenization hatası: {}", key, err->text),
           .remediation = kArc013Remediation});
    f.st.out.partial.mark_unavailable(key);
    return;
  }
  CsvTokens& tokens = std::get<CsvTokens>(tokenized);
  // Without even a header record, the file is reported empty and nothing is stored.
  if (tokens.records.empty()) {
    f.report_empty(fmt::format("'{}' dosyası boş veya yalnızca başlık satırı içeriyor.", key));
    return;
  }

  const std::size_t row_parts = row_scan_part_count(tokens.records.size(), processors);
  RawFile file;
  file.name = f.key;
  file.headers = check_header(key, tokens.records[0], f.st.out.notices, f.st.counter);
  // The records move into the row checks, which return the ones they keep; read_in_full is false
  // for a large file, whose records come from its head only.
  file.rows = check_rows({.key = key,
                          .header_names = file.headers,
                          .rfc = tokens.acc,
                          .read_in_full = !f.large,
                          .max_file_rows = max_file_rows,
                          .parts = row_parts},
                         std::move(tokens.records), f.st.out.notices, f.st.counter);

  // A large file keeps no rows, so emptiness is judged from its head text, and only for
  // calendar_dates.txt; "service_id,date\n\n" has one non-blank line and counts as header only.
  const bool header_only =
      f.large ? key == kCalendarDatesFile && at_most_one_nonblank_line(text) : file.rows.empty();
  if (header_only)
    f.report_empty(fmt::format("'{}' dosyasında başlık satırı var ama veri satırı yok.", key));

  // entry_path is set only when the stored name differs from the key.
  if (raw != key) file.entry_path = std::string(raw);
  // A large file reports the entry's full uncompressed size, since its text is only the head.
  file.size = saturate_size(f.large ? entry.uncompressed_size : text.size());
  // Only a file read whole keeps storage, with the arena joining the text so that its views live
  // as long as the file; for a large file, the head callback, when set, sees the file before it is
  // stored.
  if (!f.large) {  // the rows view the text and the unquoted values
    storage->arena = std::move(tokens.arena);
    file.storage = std::move(storage);
  } else if (f.st.on_large_file_head != nullptr) {
    (*f.st.on_large_file_head)(file);
  }
  // A file stored earlier under the same key is replaced.
  f.st.out.files.insert_or_assign(f.key, std::move(file));
}

}  // namespace

std::optional<FatalError> read_root_text_file(StageState& st, std::string_view key,
                                              std::string_view raw,
                                              const gtfs_platform::ZipEntry& entry,
                                              gtfs_platform::ZipEntryReader reader,
                                              std::uint32_t max_file_rows) {
  FileContext f{st, std::string(key)};
  f.gtfs = is_gtfs_file_name(key);
  f.required = is_required_file(key);
  f.large = is_large_file(key);
  // The file counts as present before it is read, so it stays present even when the read fails
  // fatally.
  st.out.present_files.insert(f.key);

  EntryRead read = [&] {
    const auto timer = timing::Timer::start(fmt::format("K1::decompress::{}", key), st.held_lines);
    return f.large ? read_large_file_head(std::move(reader), entry, st.archive_total, key)
                   : read_whole_entry(std::move(reader), entry, st.archive_total, key);
  }();
  // A fatal read error is returned at once, before any notice for this file is made.
  if (auto* fatal = std::get_if<FatalError>(&read)) return std::move(*fatal);
  EntryBytes& bytes = std::get<EntryBytes>(read);
  // The head was cut at an arbitrary byte, so it is trimmed to a UTF-8 boundary so that the cut
  // alone does not fail the encoding check.
  if (f.large) truncate_to_utf8_boundary(bytes.bytes);
  report_entry_notes(f, bytes, f.large ? entry.uncompressed_size : bytes.bytes_read);

  // The text moves into shared storage first, so that the token views point at bytes the RawFile
  // will own.
  auto storage = std::make_shared<CellStorage>();
  storage->text = std::move(bytes.bytes);
  std::string_view text = storage->text;
  // Only the view skips the byte-order mark; the stored text keeps it.
  const bool has_bom = text.starts_with(kBom);
  if (has_bom) text.remove_prefix(kBom.size());

  // A non-GTFS file returns before the encoding check, so it gets no UTF-8 notice and is not
  // stored.
  if (!f.gtfs) {
    read_custom_header(f, text);
    st.out.notices.push_back(unknown_file_notice(st.counter, f.key));
    return std::nullopt;
  }
  if (decodes(f, text, has_bom))
    tokenize_and_store(f, std::move(storage), text, bytes.cut, raw, entry, max_file_rows);
  return std::nullopt;
}

}  // namespace gtfs_pipeline::k1_parse
