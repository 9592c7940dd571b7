#pragma once
// The record cutter of the four large files: one CSV dialect over any byte
// source (an archive entry for trips, shapes and calendar_dates; a slice of
// memory for the chunks of stop_times), and the UTF-8 decoding of a record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::streamed {

// Field buffers a record starts with room for.
inline constexpr std::size_t kInitialFieldRoom = 16;

// The caller's field buffers: every field's raw bytes (quoting removed), one
// separator byte between two fields, with the end of each field. A run of
// unquoted fields is thus copied as it stands. Reused from record to record.
struct CsvRecord {
  std::string bytes;
  std::vector<std::size_t> ends;  // one past the last byte of each field

  std::size_t size() const { return ends.size(); }
  // Field i; i must be below size().
  std::string_view field(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1] + 1;
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
};

struct RecordReader {
  ByteSource* source = nullptr;             // not owned; outlives the reader
  std::optional<std::uint64_t> byte_cap;    // most bytes to take; none = no limit
  std::optional<std::uint64_t> record_cap;  // most records to return; none = no limit
  // First RFC 4180 violation met since the caller last took it: its kind
  // (one of the two kinds of rfc4180_acc.hpp) and up to 40 characters of the
  // field it was met in (invalid UTF-8 shown as U+FFFD).
  std::optional<std::string_view> violation_kind;
  std::optional<std::string> violation_example;
  std::uint64_t bytes_read = 0;    // taken from the source (saturating)
  std::uint64_t records_read = 0;  // returned, blank ones included (saturating)
  bool unclosed_quote = false;     // the data really ended inside a quoted field
  bool limit_reached = false;      // byte_cap or record_cap stopped the reading
  bool read_failed = false;        // the source failed; what was read stands
  // Cursor state.
  std::span<const char> window;
  std::size_t pos = 0;
  bool pending = false;
  char pending_byte = 0;
  bool ended = false;  // no further byte will come
};

RecordReader make_record_reader(ByteSource& source, std::optional<std::uint64_t> byte_cap,
                                std::optional<std::uint64_t> record_cap);

// Reads the next record into `record` and returns true, or returns false
// when there is none (end of data, a cap reached, or a read error; a record
// cut short by a read error is dropped and read_failed is set). LF, CR LF and
// a lone CR end a record outside quotes; a quoted field may hold commas and
// line breaks; "" inside quotes is one quote. A quote inside an unquoted
// field, and text after a closing quote, are kept as data and noted as
// violations. A blank line is a record of one empty field.
bool next_record(RecordReader& reader, CsvRecord& record);

// The violation noted by the reader, if any, leaving its slots empty.
struct Violation {
  std::string_view kind;
  std::string example;
};
std::optional<Violation> take_violation(RecordReader& reader);

// A record's fields as UTF-8 text: valid fields view the record's bytes,
// others are rebuilt with every invalid sequence replaced by U+FFFD. Reused
// from record to record.
struct DecodedRecord {
  std::vector<std::string_view> fields;
  std::string repaired;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // working space
};
void decode_record(const CsvRecord& record, DecodedRecord& out);

}  // namespace gtfs_pipeline::k2::streamed
