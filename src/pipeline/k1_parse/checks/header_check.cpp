#include "pipeline/k1_parse/checks/header_check.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/k1_parse/archive/gtfs_files.hpp"
#include "pipeline/k1_parse/k1_notice.hpp"
#include "platform/quoted_form.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::EntityType;
using gtfs_core::notice::kept_text;

constexpr std::uint64_t kHeaderLine = 1;
constexpr std::string_view kExtensionPrefix = "jp_";
constexpr std::string_view kEmptyNameObserved = "(boş)";
// Findings the archive stage may still make after a header of very many
// unknown columns without growing its list again.
constexpr std::size_t kNoticeRoomAfterHeader = 4096;
// stop_times.txt needs stop_id unless a row can name a flexible location.
constexpr std::string_view kStopIdColumn = "stop_id";
constexpr std::string_view kLocationIdColumn = "location_id";
constexpr std::string_view kLocationGroupIdColumn = "location_group_id";

bool contains(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool has_name(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> check_header(std::string_view key, Record raw_cells,
                                      std::vector<gtfs_core::Notice>& notices,
                                      std::uint32_t& counter) {
  auto add = [&](Finding f) {
    f.line = kHeaderLine;
    notices.push_back(make_file_notice(counter, key, std::move(f)));
  };
  // A finding repeated for the same column text is the same finding: dedup
  // keeps only the first, so a header that repeats one cell many times builds
  // one notice and only numbers the rest.
  std::set<std::pair<std::string_view, std::string_view>> reported;
  auto add_once = [&](std::string_view code, std::string_view column, auto&& make) {
    if (!reported.emplace(code, column).second) {
      ++counter;
      return;
    }
    make();
  };

  std::vector<std::string> names;
  names.reserve(raw_cells.size());
  for (const Cell cell : raw_cells) {
    const std::string_view trimmed = gtfs_platform::trim_white_space(cell);
    if (trimmed.size() != cell.size())
      add_once("ARC_014", cell, [&] {
        const std::string_view kept = kept_text(cell);
        add({.code = "ARC_014",
             .field = std::string(kept),
             .observed = gtfs_platform::quoted_form(kept),
             .message =
                 fmt::format("'{}' başlığında '{}' sütununda gereksiz boşluk var.", key, kept),
             .remediation = "CSV başlıklarındaki baştaki/sondaki boşlukları kaldırın."});
      });
    names.emplace_back(trimmed);
  }

  if (has_name(names, ""))
    add({.code = "ARC_019",
         .observed = std::string(kEmptyNameObserved),
         .message = fmt::format("'{}' başlığında boş sütun adı var.", key),
         .remediation = "Tüm sütun adlarının dolu olduğundan emin olun."});

  std::set<std::string_view> seen;
  for (const auto& name : names)
    if (!seen.insert(name).second)
      add_once("ARC_015", name, [&] {
        const std::string kept(kept_text(name));
        add({.code = "ARC_015",
             .field = kept,
             .observed = kept,
             .message = fmt::format("'{}' dosyasında '{}' sütunu tekrarlanıyor.", key, kept),
             .remediation = "Tekrar eden sütunu kaldırın."});
      });

  const auto known = known_columns(key);
  // A header of many unknown columns makes as many notices: room for them,
  // and for the few findings of the files that follow, is made once rather
  // than by doubling a list that is already large.
  if (!known.empty()) {
    std::size_t unknown = 0;
    for (const auto& name : names)
      if (!contains(known, name) && !name.starts_with(kExtensionPrefix)) ++unknown;
    if (unknown > kNoticeRoomAfterHeader)
      notices.reserve(notices.size() + unknown + kNoticeRoomAfterHeader);
  }
  if (!known.empty())
    for (const auto& name : names)
      if (!contains(known, name) && !name.starts_with(kExtensionPrefix))
        add_once("ARC_017", name, [&] {
          const std::string kept(kept_text(name));
          add({.code = "ARC_017",
               .field = kept,
               .observed = kept,
               .message = fmt::format("'{}' dosyasında '{}' GTFS spesifikasyonunda tanımlı değil.",
                                      key, kept),
               .remediation = "GTFS standardı dışındaki sütunları kaldırın."});
        });

  const auto table_required = required_fields(key);
  std::vector<std::string_view> required(table_required.begin(), table_required.end());
  if (key == kStopTimesFile && !has_name(names, kLocationIdColumn) &&
      !has_name(names, kLocationGroupIdColumn))
    required.push_back(kStopIdColumn);
  for (const std::string_view column : required)
    if (!has_name(names, column))
      add({.code = "ARC_025",
           .field = std::string(column),
           .observed = std::string(),
           .message = fmt::format("'{}' dosyasında zorunlu '{}' sütunu başlıkta yok.", key, column),
           .remediation = "Zorunlu sütunu başlığa ekleyin."});

  return names;
}

}  // namespace gtfs_pipeline::k1_parse
