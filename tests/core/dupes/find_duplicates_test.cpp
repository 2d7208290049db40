#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dupes/find_duplicates.h"
#include "core/path_key.h"
#include "core/rules/rule_file.h"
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
  MarkMap marks{{path_key(dir / "marked"), Rating::critical}};
  std::atomic<bool> cancel{false};

  auto result = find_duplicates(dir.path(), 0, *rules, marks, cancel, [](const DupeProgress&) {});
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->groups.size(), 1u);
  std::map<std::string, Rating> rating_of;
  for (auto& f : result->groups[0].files) rating_of[f.path] = f.rating;
  EXPECT_EQ(rating_of, (std::map<std::string, Rating>{{dir / "marked/copy", Rating::critical},
                                                      {dir / "plain/copy", Rating::warning},
                                                      {dir / "proj/.git/objects/copy", Rating::critical},
                                                      {dir / "proj/node_modules/pkg/copy", Rating::safe}}));
}

TEST(FindDuplicates, FolderOnAnotherDeviceIsNotEntered) {
  test::TempDir dir;
  test::write_file(dir / "here", 10);
  test::make_dirs(dir / "mnt");
  // In a child with its own mount namespace, so the mount vanishes with it. The files have
  // distinct sizes, so no hashing (and no thread pool) is involved in the child.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", (dir / "mnt").c_str(), "tmpfs", 0, nullptr) != 0)
      ::_exit(77);
    test::write_file(dir / "mnt/there", 20);
    std::atomic<bool> cancel{false};
    auto found = search_duplicates(
        dir.path(), 1, [](const std::string&) { return Rating::warning; }, cancel, [](const DupeProgress&) {});
    ::_exit(found.ok() && found->files_scanned == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not allowed here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
