/*
 * Runs the duplicate search over temporary trees and checks two things. First, identical copies in
 * four folders must form one group whose ratings come from the built-in rules combined with a user
 * mark. Second, a folder holding a freshly mounted filesystem must not be walked. The mount is
 * made inside test::run_with_private_mounts, whose lambda returns an empty string on success, a
 * description of what went wrong otherwise, or test::kCannotMount when mounting is impossible,
 * which turns into a skip.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/dupes/dupe_search.h"
#include "core/path_key.h"
#include "core/rules/rule_file.h"
#include "support/private_mounts.h"
#include "support/ratings_as_set.h"
#include "support/temp_dir.h"

using namespace halvex;

TEST(FindDuplicates, CopiesAreRatedByTheirFolderWithRulesAndMarks) {
  test::TempDir dir;
  for (const char* folder : {"proj/node_modules/pkg", "proj/.git/objects", "marked", "plain"})
    test::write_file(dir / (std::string(folder) + "/copy"), 3000, 'c');
  RuleEnv env;
  env.home = dir / "home";
  auto rules = load_rules(builtin_rules_json(), env);
  ASSERT_TRUE(rules.ok());
  // The mark is keyed by the path_key of the folder, not of the file, yet marked/copy is expected
  // to come out critical, so a folder's mark reaches the files inside it.
  MarkMap marks{{path_key(dir / "marked"), Rating::critical}};
  std::atomic<bool> cancel{false};

  // The cancel flag stays false so the search runs to completion, and progress reports are
  // ignored.
  auto result = find_duplicates(dir.path(), 0, MarksRater(*rules, marks), cancel, [](const DupeProgress&) {});
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->groups.size(), 1u);
  std::map<std::string, Rating> rating_of;
  for (auto& f : result->groups[0].files) rating_of[f.path] = f.rating;
  // The plain folder falls back to warning, .git content is critical and node_modules content is
  // safe, so both the rules and the mark are exercised.
  EXPECT_EQ(rating_of, (std::map<std::string, Rating>{{dir / "marked/copy", Rating::critical},
                                                      {dir / "plain/copy", Rating::warning},
                                                      {dir / "proj/.git/objects/copy", Rating::critical},
                                                      {dir / "proj/node_modules/pkg/copy", Rating::safe}}));
}

TEST(FindDuplicates, FolderOnAnotherDeviceIsNotEntered) {
  test::TempDir dir;
  test::write_file(dir / "here", 10);
  test::make_dirs(dir / "mnt");
  // The files have distinct sizes, so no hashing (and no thread pool) is involved in the child
  // that holds the mount.
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::mount_tmpfs(dir / "mnt")) return std::string(test::kCannotMount);
    test::write_file(dir / "mnt/there", 20);
    std::atomic<bool> cancel{false};
    auto found = find_duplicates(dir.path(), 1, test::RatingsAsSet(), cancel, [](const DupeProgress&) {});
    if (!found.ok()) return "the search failed: " + found.error().text();
    // Only dir/here may be counted: the 20-byte file lies under the tmpfs mount, on another
    // device.
    return found->files_scanned == 1 ? std::string() : std::to_string(found->files_scanned) + " files scanned, not 1";
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}
