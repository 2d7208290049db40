/*
 * Turns the command layer's records into JSON through JsonWriter. Each enum goes through a word
 * table listed in its value order. Each record's write_json writes one object with its keys in a
 * fixed order. Nested records reuse the other overloads, so a NodeView inside a summary, or a
 * DeleteReport inside an outcome, comes out the same everywhere. Optional members become null
 * rather than being left out; the one key ever skipped is a rating source's rule.
 */
#include "app/commands/records.h"

#include <array>

#include "app/commands/app_state.h"
#include "core/store/save_scan.h"

namespace halvex::commands {

namespace {

// The answers' words for each enum, in the order of its values.
constexpr std::array<std::string_view, 5> kSourceKindWords = {"default", "userMark", "inheritedMark", "rule",
                                                              "inheritedRule"};
constexpr std::array<std::string_view, 5> kIssueWords = {"permissionDenied", "notFound", "otherVolume", "other",
                                                         "notListed"};
constexpr std::array<std::string_view, 4> kChangeKindWords = {"grown", "shrunk", "new", "gone"};
constexpr std::array<std::string_view, 2> kMethodWords = {"deleteBundle", "vendorUninstaller"};
constexpr std::array<std::string_view, 3> kMaterialWords = {"vibrancy", "mica", "none"};
constexpr std::array<std::string_view, 3> kPlatformWords = {"macos", "windows", "linux"};
constexpr std::array<std::string_view, 5> kStageWords = {"listing", "grouping", "quickHash", "fullHash", "done"};

// A table with a word for every value: its last value is the table's last word.
static_assert(static_cast<size_t>(RatingSourceKind::inheritedRule) + 1 == kSourceKindWords.size());
// These checks catch a value inserted before the named last one, since that raises its number. A
// value added after it passes unnoticed until the name used here is moved to the new last value.
static_assert(static_cast<size_t>(ScanIssue::notListed) + 1 == kIssueWords.size());
static_assert(static_cast<size_t>(ChangeKind::gone) + 1 == kChangeKindWords.size());
static_assert(static_cast<size_t>(apps::UninstallMethod::vendorUninstaller) + 1 == kMethodWords.size());
static_assert(static_cast<size_t>(Material::none) + 1 == kMaterialWords.size());
static_assert(static_cast<size_t>(Platform::linux) + 1 == kPlatformWords.size());
static_assert(static_cast<size_t>(DupeStage::done) + 1 == kStageWords.size());

}  // namespace

// Each function looks its enum's word up in the matching table above through word_of.
std::string_view source_kind_word(RatingSourceKind kind) { return word_of(kSourceKindWords, kind); }
std::string_view issue_word(ScanIssue issue) { return word_of(kIssueWords, issue); }
std::string_view change_kind_word(ChangeKind kind) { return word_of(kChangeKindWords, kind); }
std::string_view method_word(apps::UninstallMethod method) { return word_of(kMethodWords, method); }
std::string_view material_word(Material material) { return word_of(kMaterialWords, material); }
std::string_view platform_word(Platform platform) { return word_of(kPlatformWords, platform); }
std::string_view stage_word(DupeStage stage) { return word_of(kStageWords, stage); }

namespace {

// The three byte counts as one nested object, shared by node views and summaries.
void write_by_rating(JsonWriter& w, const ByRating& bytes) {
  w.begin_object();
  w.key("safe"); w.u64(bytes.safe);
  w.key("warning"); w.u64(bytes.warning);
  w.key("critical"); w.u64(bytes.critical);
  w.end_object();
}

// The rule number is written only for the two rule-based kinds; any other kind gives an object
// with kind alone, e.g. {"kind":"userMark"}.
void write_source(JsonWriter& w, const RatingSource& source) {
  w.begin_object();
  w.key("kind"); w.string(source_kind_word(source.kind));
  if (source.kind == RatingSourceKind::rule || source.kind == RatingSourceKind::inheritedRule) {
    w.key("rule");
    w.u64(source.rule);
  }
  w.end_object();
}

}  // namespace

void write_json(JsonWriter& w, const NodeView& v) {
  w.begin_object();
  w.key("id"); w.u64(v.id);
  w.key("name"); w.string(v.name);
  w.key("path"); w.string(v.path);
  w.key("totalBytes"); w.u64(v.totalBytes);
  w.key("totalFiles"); w.u64(v.totalFiles);
  w.key("ownBytes"); w.u64(v.ownBytes);
  w.key("ownFiles"); w.u64(v.ownFiles);
  w.key("childCount"); w.u64(v.childCount);
  w.key("rating"); w.string(rating_word(v.rating));
  w.key("ownRating"); w.string(rating_word(v.ownRating));
  w.key("ratingSource"); write_source(w, v.ratingSource);
  w.key("ratingReason"); w.string(v.ratingReason);
  // mark and issue are always present as keys, written as null when the node has none.
  w.key("mark");
  if (v.mark) w.string(rating_word(*v.mark)); else w.null();
  w.key("issue");
  if (v.issue) w.string(issue_word(*v.issue)); else w.null();
  w.key("byRating"); write_by_rating(w, v.byRating);
  w.key("partial"); w.boolean(v.partial);
  w.end_object();
}

namespace {
// Writes the fields without braces so ScanSummary and ScanAnswer can share them. A ScanAnswer is
// the summary's object with historyError added at the same level, not a nested summary.
void write_summary_fields(JsonWriter& w, const ScanSummary& s) {
  w.key("root"); write_json(w, s.root);
  w.key("totalBytes"); w.u64(s.totalBytes);
  w.key("totalFiles"); w.u64(s.totalFiles);
  w.key("totalDirs"); w.u64(s.totalDirs);
  w.key("unreadableDirs"); w.u64(s.unreadableDirs);
  w.key("byRating"); write_by_rating(w, s.byRating);
  w.key("reclaimableBytes"); w.u64(s.reclaimableBytes);
  w.key("largest"); write_json(w, s.largest);
  w.key("scanMs"); w.u64(s.scanMs);
  w.key("cancelled"); w.boolean(s.cancelled);
}
}  // namespace

void write_json(JsonWriter& w, const ScanSummary& s) {
  w.begin_object();
  write_summary_fields(w, s);
  w.end_object();
}

void write_json(JsonWriter& w, const ScanAnswer& answer) {
  w.begin_object();
  write_summary_fields(w, answer.summary);
  // Goes through the optional overload: null when saving raised no error.
  w.key("historyError"); write_json(w, answer.history_error);
  w.end_object();
}

void write_json(JsonWriter& w, const ChildrenPage& page) {
  w.begin_object();
  w.key("total"); w.u64(page.total);
  // The vector template writes one NodeView object per element.
  w.key("items"); write_json(w, page.items);
  w.end_object();
}

void write_json(JsonWriter& w, const FileEntry& e) {
  w.begin_object();
  w.key("name"); w.string(e.name);
  w.key("bytes"); w.u64(e.bytes);
  w.key("modified"); w.optional_u64(e.modified);
  // The page's isLink key carries link_or_mount.
  w.key("isLink"); w.boolean(e.link_or_mount);
  w.end_object();
}

void write_json(JsonWriter& w, const DeleteReport& r) {
  w.begin_object();
  w.key("bytesFreed"); w.u64(r.bytes_freed);
  w.key("filesDeleted"); w.u64(r.files_deleted);
  w.key("foldersDeleted"); w.u64(r.folders_deleted);
  w.key("failures");
  w.begin_array();
  for (const auto& f : r.failures) {
    w.begin_object();
    w.key("path"); w.string(f.path);
    w.key("reason"); w.string(reason_name(f.reason));
    w.key("message"); w.string(f.message);
    w.key("kept");
    // kept is null for KeptReason::none, otherwise the kept_name word.
    if (f.kept == KeptReason::none) w.null(); else w.string(kept_name(f.kept));
    w.end_object();
  }
  w.end_array();
  w.key("cancelled"); w.boolean(r.cancelled);
  w.end_object();
}

void write_json(JsonWriter& w, const DeleteOutcome& o) {
  w.begin_object();
  w.key("report"); write_json(w, o.report);
  // The optional overload writes null when the outcome carries no summary.
  w.key("summary"); write_json(w, o.summary);
  w.end_object();
}

void write_json(JsonWriter& w, const ScanRecord& r) {
  w.begin_object();
  // id and startedAt are signed and written with i64; the byte totals are unsigned.
  w.key("id"); w.i64(r.id);
  w.key("root"); w.string(r.root);
  w.key("startedAt"); w.i64(r.started_at);
  w.key("totalBytes"); w.u64(r.total_bytes);
  w.key("totalFiles"); w.u64(r.total_files);
  w.key("safeBytes"); w.u64(r.safe_bytes);
  w.key("warningBytes"); w.u64(r.warning_bytes);
  w.key("criticalBytes"); w.u64(r.critical_bytes);
  w.end_object();
}

void write_json(JsonWriter& w, const ScanComparison& c) {
  w.begin_object();
  w.key("older"); write_json(w, c.older);
  w.key("newer"); write_json(w, c.newer);
  w.key("changes");
  w.begin_array();
  for (const auto& change : c.changes) {
    w.begin_object();
    w.key("relPath"); w.string(change.rel_path);
    w.key("before"); w.u64(change.before);
    w.key("after"); w.u64(change.after);
    // Written signed, so a negative delta stays negative in the JSON.
    w.key("delta"); w.i64(change.delta);
    w.key("kind"); w.string(change_kind_word(change.kind));
    // smallestSaved is not a member of the change: it is computed here from the change's path for
    // every entry.
    w.key("smallestSaved"); w.u64(smallest_saved_bytes(change.rel_path));
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// Groups nest their files, each with its own rating word. resultId is the number delete_dupes
// compares with the argument it receives before deleting anything.
void write_json(JsonWriter& w, const DupeResult& r) {
  w.begin_object();
  w.key("root"); w.string(r.root);
  w.key("groups");
  w.begin_array();
  for (const auto& g : r.groups) {
    w.begin_object();
    w.key("id"); w.u64(g.id);
    w.key("bytes"); w.u64(g.bytes);
    w.key("hash"); w.string(g.hash);
    w.key("files");
    w.begin_array();
    for (const auto& f : g.files) {
      w.begin_object();
      w.key("path"); w.string(f.path);
      w.key("modified"); w.optional_u64(f.modified);
      w.key("rating"); w.string(rating_word(f.rating));
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("wastedBytes"); w.u64(r.wasted_bytes);
  w.key("filesScanned"); w.u64(r.files_scanned);
  w.key("cancelled"); w.boolean(r.cancelled);
  w.key("resultId"); w.u64(r.result_id);
  w.key("unreadableDirs"); w.u64(r.unreadable_dirs);
  w.key("unreadableFiles"); w.u64(r.unreadable_files);
  w.end_object();
}

// result is the cached duplicate list as it stands after the delete; summary is null when no scan
// was loaded.
void write_json(JsonWriter& w, const DupeDeleteOutcome& o) {
  w.begin_object();
  w.key("report"); write_json(w, o.report);
  w.key("result"); write_json(w, o.result);
  w.key("summary"); write_json(w, o.summary);
  w.end_object();
}

void write_json(JsonWriter& w, const apps::InstalledApp& a) {
  w.begin_object();
  w.key("id"); w.string(a.id);
  w.key("name"); w.string(a.name);
  // The four descriptive strings are written as null when absent; bytes, method and the leftovers
  // array are always written.
  w.key("version"); w.optional_string(a.version);
  w.key("publisher"); w.optional_string(a.publisher);
  w.key("bundleId"); w.optional_string(a.bundle_id);
  w.key("location"); w.optional_string(a.location);
  w.key("bytes"); w.u64(a.bytes);
  w.key("method"); w.string(method_word(a.method));
  w.key("leftovers");
  w.begin_array();
  for (const auto& l : a.leftovers) {
    w.begin_object();
    w.key("path"); w.string(l.path);
    w.key("bytes"); w.u64(l.bytes);
    w.key("isDir"); w.boolean(l.is_dir);
    w.end_object();
  }
  w.end_array();
  w.key("listId"); w.u64(a.list_id);
  w.end_object();
}

void write_json(JsonWriter& w, const AppInfo& info) {
  w.begin_object();
  w.key("version"); w.string(info.version);
  // platform and material go through their word tables, so an enum value is never written as a
  // number.
  w.key("platform"); w.string(platform_word(info.platform));
  w.key("homeDir"); w.string(info.home_dir);
  w.key("rulesVersion"); w.u64(info.rules_version);
  w.key("material"); w.string(material_word(info.material));
  w.key("historyFile"); w.string(info.history_file);
  w.end_object();
}

// The progress records are turned into single messages with to_json and sent through a progress
// channel while a long command runs.
void write_json(JsonWriter& w, const ScanProgress& p) {
  w.begin_object();
  w.key("files"); w.u64(p.files);
  w.key("dirs"); w.u64(p.dirs);
  w.key("bytes"); w.u64(p.bytes);
  w.key("current"); w.string(p.current);
  w.end_object();
}

void write_json(JsonWriter& w, const DeleteProgress& p) {
  w.begin_object();
  w.key("filesDeleted"); w.u64(p.files_deleted);
  w.key("bytesFreed"); w.u64(p.bytes_freed);
  w.key("current"); w.string(p.current);
  w.end_object();
}

void write_json(JsonWriter& w, const DupeProgress& p) {
  w.begin_object();
  w.key("stage"); w.string(stage_word(p.stage));
  w.key("done"); w.u64(p.done);
  w.key("total"); w.u64(p.total);
  w.end_object();
}

}  // namespace halvex::commands
