/*
 * Builds a RawFile from literal strings by copying each cell into a fresh arena, which then
 * travels with the file as its shared storage so that the views stay valid.
 */
#include "pipeline/k1_parse/csv/raw_file.hpp"

namespace gtfs_pipeline::k1_parse {

RawFile raw_file_from_cells(std::string name, std::vector<std::string> headers,
                            const std::vector<std::vector<std::string>>& rows) {
  auto storage = std::make_shared<CellStorage>();
  RawFile file;
  file.name = std::move(name);
  file.headers = std::move(headers);
  std::uint64_t line = 1;
  for (const auto& row : rows) {
    for (const auto& cell : row) file.rows.add_cell(storage->arena.append(cell));
    // Pre-increment numbers the first row 2, leaving 1 for the header.
    file.rows.commit_record(++line);
  }
  file.storage = std::move(storage);
  return file;
}

}  // namespace gtfs_pipeline::k1_parse
