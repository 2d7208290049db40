#pragma once
// The JSON of every record crossing the command boundary: compact, keys in their fixed
// order, every key always written (only a rating source's `rule` is conditional).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/apps/installed_apps.h"
#include "app/commands/json_writer.h"
#include "core/delete/report.h"
#include "core/dupes/dupe_records.h"
#include "core/scan/file_list.h"
#include "core/scan/walk.h"
#include "core/store/history.h"
#include "core/tree/summary.h"
#include "core/tree/tree_queries.h"

namespace halvex::commands {

enum class Material : uint8_t;
enum class Platform : uint8_t;

std::string_view source_kind_word(RatingSourceKind kind);
std::string_view issue_word(ScanIssue issue);
std::string_view change_kind_word(ChangeKind kind);
std::string_view method_word(apps::UninstallMethod method);
std::string_view material_word(Material material);
std::string_view platform_word(Platform platform);
std::string_view stage_word(DupeStage stage);

struct AppInfo {
  std::string version;
  Platform platform;
  std::string home_dir;
  uint32_t rules_version = 0;
  Material material;
  std::string history_file;
};

// The answer of start_scan: the summary, and why the scan was not saved in the history when
// saving it failed (none when it was saved, or not meant to be: stopped, or its folder unread).
struct ScanAnswer {
  ScanSummary summary;
  std::optional<std::string> history_error;
};

// The answers of delete_safe / delete_file and of delete_dupes.
struct DeleteOutcome {
  DeleteReport report;
  std::optional<ScanSummary> summary;
};
struct DupeDeleteOutcome {
  DeleteReport report;
  DupeResult result;
  // The loaded scan after the copies deleted from its folders were taken off; none without one.
  std::optional<ScanSummary> summary;
};

void write_json(JsonWriter& w, const NodeView& view);
void write_json(JsonWriter& w, const ScanSummary& summary);
void write_json(JsonWriter& w, const ScanAnswer& answer);
void write_json(JsonWriter& w, const ChildrenPage& page);
void write_json(JsonWriter& w, const FileEntry& entry);
void write_json(JsonWriter& w, const DeleteReport& report);
void write_json(JsonWriter& w, const DeleteOutcome& outcome);
void write_json(JsonWriter& w, const ScanRecord& record);
void write_json(JsonWriter& w, const ScanComparison& comparison);
void write_json(JsonWriter& w, const DupeResult& result);
void write_json(JsonWriter& w, const DupeDeleteOutcome& outcome);
void write_json(JsonWriter& w, const apps::InstalledApp& app);
void write_json(JsonWriter& w, const AppInfo& info);
void write_json(JsonWriter& w, const ScanProgress& progress);
void write_json(JsonWriter& w, const DeleteProgress& progress);
void write_json(JsonWriter& w, const DupeProgress& progress);
inline void write_json(JsonWriter& w, uint32_t id) { w.u64(id); }
inline void write_json(JsonWriter& w, const std::string& text) { w.string(text); }

template <class T>
void write_json(JsonWriter& w, const std::vector<T>& items) {
  w.begin_array();
  for (const auto& item : items) write_json(w, item);
  w.end_array();
}

template <class T>
void write_json(JsonWriter& w, const std::optional<T>& value) {
  if (value) write_json(w, *value); else w.null();
}

// The record's JSON text.
template <class T>
std::string to_json(const T& record) {
  JsonWriter w;
  write_json(w, record);
  return w.take();
}

}  // namespace halvex::commands
