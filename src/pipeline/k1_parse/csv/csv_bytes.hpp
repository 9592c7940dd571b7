#pragma once
// The bytes that give CSV text its structure.
namespace gtfs_pipeline::k1_parse::csv_bytes {

inline constexpr char kQuote = '"';
inline constexpr char kComma = ',';
inline constexpr char kLf = '\n';
inline constexpr char kCr = '\r';

}  // namespace gtfs_pipeline::k1_parse::csv_bytes
