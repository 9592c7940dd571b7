#pragma once
// Keys for stop-times indexes that tests build by hand: the index's maps hold
// views of their keys, so the texts must outlive the index. They are kept
// until the test process ends.
#include <deque>
#include <string>
#include <string_view>

inline std::string_view lasting_text(std::string_view text) {
  static std::deque<std::string> texts;  // stable addresses as it grows
  return texts.emplace_back(text);
}
