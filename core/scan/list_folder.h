#pragma once
// Listing one folder into its walk record: its own files and bytes, its subfolders (those on
// another volume marked, not to be entered) and its files with several names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/fs.h"
#include "core/platform/os_error.h"
#include "core/scan/walk_folder.h"

namespace halvex {

// The issue a folder gets when the operating system refuses it.
ScanIssue scan_issue_of(const platform::OsError& e);

// Scratch lists reused from folder to folder by one thread, and what its records add up to.
struct ListScratch {
  std::vector<WalkFolder> children;
  std::vector<SharedFile> shared;
  size_t records = 0;     // folder records made so far (every folder but the root)
  size_t name_bytes = 0;  // bytes of the names of the records made so far
};

// Lists the open folder `dir`, on the walk's volume `device`, into `folder`; the record's
// lists go to `store`. Returns how many of its subfolders are to be entered.
uint32_t list_folder(const platform::Fd& dir, uint64_t device, WalkFolder& folder, WalkStore& store,
                     ListScratch& scratch);

// The path of a folder of the walk, for the progress report.
std::string walk_folder_path(const std::string& root, const WalkFolder& folder);

}  // namespace halvex
