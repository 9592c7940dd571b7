#pragma once
// Whether a feed is treated as GTFS-JP, and the two text tests behind it.
#include <string_view>

#include "pipeline/k2/frame/entity_records.hpp"

namespace gtfs_pipeline::k2 {

// True when forced, when a GTFS-JP file was seen (jp_signal), when the first
// feed_info record's feed_lang is Japanese, when a translation's language is
// "ja-Hrkt", when an agency is in Japanese with time zone Asia/Tokyo, or when
// an agency name or stop name holds a kana character.
bool detect_gtfs_jp(const EntityRecords& records, bool forced);

namespace gtfs_jp {

// Holds a Hiragana or Katakana character (U+3040-U+30FF) or a half-width
// Katakana character (U+FF66-U+FF9F); CJK ideographs do not count.
bool has_kana(std::string_view text);

}  // namespace gtfs_jp
}  // namespace gtfs_pipeline::k2
