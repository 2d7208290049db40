/*
 * Deletes one file that a listing showed, but only after reaching it again from its root, opening
 * it through the shared checks, and confirming both its identity and the caller's test. It also
 * checks that its name still holds that same file. Each refusal made here adds a row to the report
 * and returns false.
 */
#include "core/delete/listed_file.h"

#include "core/delete/checks.h"
#include "core/delete/remove.h"

namespace halvex {

bool delete_listed_file(const ListedFile& file, const ChangedTexts& texts, std::string_view folder_message,
                        const ProtectedLocations& locations, const FileWanted& wanted, DeleteReport& report,
                        std::vector<NameDeleted>& names) {
  auto way = way_below(file.root, file.root_identity, file.path, std::nullopt, texts);
  if (!way) {
    push_failure(report, file.path, FailureReason::guarded, kOutsideRootMessage);
    return false;
  }
  auto opened = open_known_file(*way, file.path, locations, folder_message, report);
  if (!opened) return false;
  // `wanted`, which may read the file, is only asked once the identity matches, because `||` stops
  // at the first true operand.
  bool changed = !same_identity(opened->meta, file.identity) || !wanted(*opened);
  if (!changed) {
    // After the reading, its name must still hold the very file read.
    auto now = platform::metadata_at(opened->folder, opened->name, /*follow_links=*/false);
    changed = !now || !same_identity(*now, identity_of(opened->meta));
  }
  if (changed) {
    push_failure(report, file.path, FailureReason::changedSinceShown, texts.target);
    return false;
  }
  if (!delete_one_file_at(opened->folder, opened->name, file.path, opened->meta, report).deleted) return false;
  // If the folder's metadata cannot be read, the file stays deleted and true is still returned,
  // but nothing is noted in `names`.
  if (auto folder = platform::metadata_of(opened->folder)) names.push_back({identity_of(*folder), opened->meta});
  return true;
}

}  // namespace halvex
