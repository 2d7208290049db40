#pragma once
// What makes a row of the marks table a mark. Loading the marks and rewriting their keys
// both ask this, so a row one of them skips is never the one that decides for the other.
#include <optional>
#include <string>

#include "core/result.h"
#include "core/store/sqlite.h"
#include "core/types.h"

namespace halvex {

struct MarkRow {
  std::string path;  // the stored path's exact bytes
  Rating rating = Rating::warning;
};

// Why a row is no mark, with its path when that much could be read.
struct NotAMark {
  std::optional<std::string> path;
  std::string reason;
};

// Reads the path at `path_column` and the rating in the column after it: the path must be
// text and the rating the integer 0, 1 or 2.
Result<MarkRow, NotAMark> read_mark_row(const sql::Statement& row, int path_column);

}  // namespace halvex
