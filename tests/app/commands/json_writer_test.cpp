/*
 * Checks the exact JSON text produced by JsonWriter and by the to_json overloads for records, so
 * that any change in escaping, separators, key order or key spelling shows as a failed string
 * match. The writer tests drive JsonWriter by hand; the record tests build each record directly,
 * with nothing read from disk, and compare its output either whole or by a telling fragment. Unset
 * optional fields are expected as null and empty lists as [], never as left-out keys.
 */
#include <gtest/gtest.h>

#include "app/commands/app_state.h"
#include "app/commands/json_writer.h"
#include "app/commands/records.h"

using namespace halvex;
using namespace halvex::commands;

TEST(JsonWriter, EscapesExactlyTheRequiredCharacters) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\Data\\\xc3\x89t\xc3\xa9", "\"C:\\\\Data\\\\\xc3\x89t\xc3\xa9\""},  // UTF-8 kept as bytes
      {"a\tb", R"("a\tb")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"/slash/\x7f", "\"/slash/\x7f\""},
      {"", R"("")"},
  };
  // Each case starts from a fresh writer, so its text holds that one string and nothing else.
  for (const auto& c : cases) {
    JsonWriter w;
    w.string(c.text);
    EXPECT_EQ(w.text(), c.json) << c.json;
  }
}

// Empty containers nested inside an array, and a key that follows an array, show that commas go
// only between siblings and never straight after an opening bracket.
TEST(JsonWriter, SeparatesKeysAndElementsAtEveryDepth) {
  JsonWriter w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.u64(1);
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.i64(-5);
  w.end_array();
  w.key("b");
  w.null();
  w.key("c");
  w.boolean(false);
  w.end_object();
  EXPECT_EQ(w.text(), R"({"a":[1,{},[],-5],"b":null,"c":false})");
}

namespace {
// The tab in name and path checks escaping inside a record. byRating lists its parts in the order
// safe, warning, critical. mark and issue are left unset, so both come out as null.
NodeView sample_view() {
  NodeView v;
  v.id = 4;
  v.name = "cache\t1";
  v.path = "/home/u/cache\t1";
  v.totalBytes = 8192;
  v.totalFiles = 2;
  v.ownBytes = 4096;
  v.ownFiles = 1;
  v.childCount = 1;
  v.rating = Rating::warning;
  v.ownRating = Rating::safe;
  v.ratingSource = {RatingSourceKind::rule, 0};
  v.ratingReason = "Cache";
  v.byRating = {4096, 4096, 0};
  return v;
}
}  // namespace

// The whole object is compared, which fixes every key and its order. Only partial is then flipped,
// and it stays the last key.
TEST(Records, NodeViewWritesEveryKeyInOrderWithNulls) {
  EXPECT_EQ(to_json(sample_view()),
            R"({"id":4,"name":"cache\t1","path":"/home/u/cache\t1","totalBytes":8192,"totalFiles":2,)"
            R"("ownBytes":4096,"ownFiles":1,"childCount":1,"rating":"warning","ownRating":"safe",)"
            R"("ratingSource":{"kind":"rule","rule":0},"ratingReason":"Cache","mark":null,"issue":null,)"
            R"("byRating":{"safe":4096,"warning":4096,"critical":0},"partial":false})");
  NodeView partial = sample_view();
  partial.partial = true;
  EXPECT_TRUE(to_json(partial).ends_with(R"("critical":0},"partial":true})")) << to_json(partial);
}

// Rule 7 given to the non-rule kinds shows the number is dropped for them; defaultRating is
// written as "default". mark and issue are set here to check their non-null spellings.
TEST(Records, RatingSourceHasRuleOnlyForRuleKinds) {
  const struct {
    RatingSource source;
    std::string json;
  } cases[] = {
      {{RatingSourceKind::defaultRating, 7}, R"("ratingSource":{"kind":"default"})"},
      {{RatingSourceKind::userMark, 7}, R"("ratingSource":{"kind":"userMark"})"},
      {{RatingSourceKind::inheritedMark, 7}, R"("ratingSource":{"kind":"inheritedMark"})"},
      {{RatingSourceKind::inheritedRule, 12}, R"("ratingSource":{"kind":"inheritedRule","rule":12})"},
  };
  for (const auto& c : cases) {
    NodeView v = sample_view();
    v.ratingSource = c.source;
    v.mark = Rating::critical;
    v.issue = ScanIssue::otherVolume;
    const std::string json = to_json(v);
    EXPECT_NE(json.find(c.json), std::string::npos) << json;
    EXPECT_NE(json.find(R"("mark":"critical","issue":"otherVolume")"), std::string::npos) << json;
  }
}

TEST(Records, EmptyListsAndNegativeDelta) {
  EXPECT_EQ(to_json(DeleteOutcome{}),
            R"({"report":{"bytesFreed":0,"filesDeleted":0,"foldersDeleted":0,"failures":[],"cancelled":false},)"
            R"("summary":null})");

  ScanComparison comparison;
  // The aggregate order id, root, startedAt, totalBytes, totalFiles, safeBytes, warningBytes,
  // criticalBytes matches the key order in the expected text.
  comparison.older = {1, "/d", 10, 1, 2, 3, 4, 5};
  comparison.newer = {2, "/d", 20, 6, 7, 8, 9, 10};
  // ChangeKind::newFolder is written "new", and an empty relPath stays as "". Both shallow changes
  // carry a smallestSaved of 1048576.
  comparison.changes = {{"old/sub", 8192, 0, -8192, ChangeKind::gone}, {"", 1, 2, 1, ChangeKind::newFolder}};
  EXPECT_EQ(to_json(comparison),
            R"({"older":{"id":1,"root":"/d","startedAt":10,"totalBytes":1,"totalFiles":2,"safeBytes":3,)"
            R"("warningBytes":4,"criticalBytes":5},"newer":{"id":2,"root":"/d","startedAt":20,"totalBytes":6,)"
            R"("totalFiles":7,"safeBytes":8,"warningBytes":9,"criticalBytes":10},"changes":[)"
            R"({"relPath":"old/sub","before":8192,"after":0,"delta":-8192,"kind":"gone","smallestSaved":1048576},)"
            R"({"relPath":"","before":1,"after":2,"delta":1,"kind":"new","smallestSaved":1048576}]})");
  // Deeper down a saved scan keeps only the larger folders: the size is sent with each change.
  comparison.changes = {{"a/b/c/d/e", 0, 20 << 20, 20 << 20, ChangeKind::newFolder}};
  // The five-part path "a/b/c/d/e" carries 10485760 instead of 1048576. Its after and delta, 20 <<
  // 20 = 20971520, are above that size.
  EXPECT_NE(to_json(comparison).find(R"("kind":"new","smallestSaved":10485760})"), std::string::npos);

  // A summary with only root and cancelled set writes an empty largest list and a scanMs of 0.
  ScanSummary summary;
  summary.root = sample_view();
  summary.cancelled = true;
  const std::string json = to_json(summary);
  EXPECT_NE(json.find(R"("largest":[],"scanMs":0,"cancelled":true})"), std::string::npos) << json;

  DupeResult empty;
  empty.root = "/r";
  empty.files_scanned = 3;
  empty.unreadable_dirs = 2;
  empty.unreadable_files = 4;
  empty.result_id = 7;
  EXPECT_EQ(to_json(empty),
            R"({"root":"/r","groups":[],"wastedBytes":0,"filesScanned":3,"cancelled":false,"resultId":7,)"
            R"("unreadableDirs":2,"unreadableFiles":4})");
  // An app with publisher, bundleId and location unset writes them as null, with method
  // vendorUninstaller and listId 0. The backslash in its id is doubled.
  apps::InstalledApp app;
  app.id = "HKLM64\\x";
  app.name = "X";
  app.version = "1.0";
  EXPECT_EQ(to_json(app), R"({"id":"HKLM64\\x","name":"X","version":"1.0","publisher":null,"bundleId":null,)"
                          R"("location":null,"bytes":0,"method":"vendorUninstaller","leftovers":[],"listId":0})");
}

// A row added through push_kept has reason "guarded" and its KeptReason under "kept". A row pushed
// directly has kept null, and its quoted path is escaped.
TEST(Records, DeleteAndDupeRecords) {
  DeleteReport report;
  report.bytes_freed = 4096;
  report.files_deleted = 1;
  report.failures.push_back({"/a/\"b\"", FailureReason::readOnly, "Marked read-only; not changed."});
  push_kept(report, "/a/dep", KeptReason::notListed, "Not listed.");
  DupeResult result;
  result.root = "/r";
  // The group aggregate is id, bytes, hash, files. A file whose modified time is std::nullopt
  // writes "modified":null.
  result.groups = {{3, 10, "ab", {{"/r/x", 5, Rating::safe, {}}, {"/r/y", std::nullopt, Rating::critical, {}}}}};
  result.wasted_bytes = 10;
  result.files_scanned = 2;
  result.cancelled = true;
  result.result_id = 42;
  EXPECT_EQ(to_json(DupeDeleteOutcome{report, result, std::nullopt}),
            R"({"report":{"bytesFreed":4096,"filesDeleted":1,"foldersDeleted":0,"failures":[)"
            R"({"path":"/a/\"b\"","reason":"readOnly","message":"Marked read-only; not changed.","kept":null},)"
            R"({"path":"/a/dep","reason":"guarded","message":"Not listed.","kept":"notListed"}],"cancelled":false},)"
            R"("result":{"root":"/r","groups":[{"id":3,"bytes":10,"hash":"ab","files":[)"
            R"({"path":"/r/x","modified":5,"rating":"safe"},{"path":"/r/y","modified":null,"rating":"critical"}]}],)"
            R"("wastedBytes":10,"filesScanned":2,"cancelled":true,"resultId":42,"unreadableDirs":0,"unreadableFiles":0},"summary":null})");
}

// The progress and info records share the writer's escaping. DupeStage and Platform enum values
// are written in the same spelling as the enum names shown.
TEST(Records, ProgressMessagesAndAppInfo) {
  EXPECT_EQ(to_json(ScanProgress{1, 2, 4096, "C:\\Data\\\xc3\x89t\xc3\xa9"}),
            "{\"files\":1,\"dirs\":2,\"bytes\":4096,\"current\":\"C:\\\\Data\\\\\xc3\x89t\xc3\xa9\"}");
  EXPECT_EQ(to_json(DeleteProgress{200, 819200, "/x/f"}), R"({"filesDeleted":200,"bytesFreed":819200,"current":"/x/f"})");
  EXPECT_EQ(to_json(DupeProgress{DupeStage::done, 0, 0}), R"({"stage":"done","done":0,"total":0})");
  EXPECT_EQ(to_json(DupeProgress{DupeStage::quickHash, 1, 9}), R"({"stage":"quickHash","done":1,"total":9})");
  EXPECT_EQ(to_json(AppInfo{"0.1.0", Platform::linux, "/home/u", 3, Material::none, "/home/u/.config/h.db"}),
            R"({"version":"0.1.0","platform":"linux","homeDir":"/home/u","rulesVersion":3,"material":"none",)"
            R"("historyFile":"/home/u/.config/h.db"})");
}
