// Protected places in every spelling, as the deletions that start from a scan meet them: a
// user folder that is a link, every account's home and usual folders, and a profile folder
// bind-mounted from elsewhere, reached at its source.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/delete/tree_delete.h"
#include "core/path_key.h"
#include "delete_fixture.h"
#include "support/private_mounts.h"
#include "support/ratings_as_set.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

constexpr std::string_view kProtected = "Protected system or account location.";

bool has_row(const DeleteReport& report, const std::string& path, std::string_view message) {
  return std::any_of(report.failures.begin(), report.failures.end(),
                     [&](const DeleteFailure& f) { return f.path == path && f.message == message; });
}

// Deletes the folder `rel` of a fresh scan of `root` as a Safe delete does, with the protected
// places as they are now.
DeleteReport delete_safe(const std::string& root, const std::string& rel) {
  ScanTree tree = test::scan_folder(root);
  const NodeId id = rel.empty() ? NodeId{0} : test::node_of(tree, rel);
  const ProtectedLocations locations = build_protected_locations();
  const std::atomic<bool> cancel{false};
  return delete_safe_folders(tree, {id}, DeleteContext{locations, cancel, {}}, test::RatingsAsSet());
}

// Whether a Safe delete of `root`/`rel` is refused as a protected place and leaves `kept`.
void check_refused(test::Failures& failures, const std::string& root, const std::string& rel,
                   const std::string& kept) {
  const DeleteReport report = delete_safe(root, rel);
  failures.check(has_row(report, root + "/" + rel, kProtected), rel + " not refused as protected");
  failures.check(test::path_exists(kept), kept + " deleted");
}

}  // namespace

// A user folder the desktop names (user-dirs.dirs) that is itself a link is protected at its
// own path as well as at the real place it leads to: the link is not deleted as a file.
TEST(ProtectedPlaces, AUserFolderThatIsALinkIsProtectedAtItsOwnPath) {
  test::TempDir dir;
  const std::string home = canonical_path(dir.path()).value() + "/home";
  test::write_file(dir / "data/docs/letter.txt", 10);
  test::make_dirs(home + "/.config");
  test::make_symlink(dir / "data/docs", home + "/Dokumente");
  test::write_file(home + "/notes.txt", 10);
  test::write_text(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  test::ScopedEnv home_env("HOME", home), config_env("XDG_CONFIG_HOME", std::nullopt);
  ScanTree tree = test::scan_folder(home);

  for (const char* name : {"Dokumente", "notes.txt"}) {
    auto r = delete_file_in_folder(tree, 0, name, std::string(name), build_protected_locations(),
                                   test::RatingsAsSet());
    ASSERT_TRUE(r.ok()) << name;
    if (std::string_view(name) == "Dokumente") {
      ASSERT_EQ(r->failures.size(), 1u);
      EXPECT_EQ(r->failures[0].message, kProtected);
      EXPECT_TRUE(test::path_exists(home + "/Dokumente"));
    } else {
      EXPECT_TRUE(r->failures.empty()) << name;  // beside it, an ordinary file goes
      EXPECT_FALSE(test::path_exists(home + "/notes.txt"));
    }
  }
  EXPECT_TRUE(test::path_exists(dir / "data/docs/letter.txt"));
}

// Every account's home is protected as the profile is, itself and every folder above it, with
// its usual folders and the user folders its desktop names: each folder directly in /home and
// each home of the account database, at its path and at the real place a link leads to. What
// lies inside them otherwise may go. Odd homes in the database ("/", a relative one, one that
// does not exist) protect nothing more than their own path.
TEST(ProtectedPlaces, EveryAccountsHomeAndItsUsualFolders) {
  test::TempDir dir;
  const std::string root = canonical_path(dir.path()).value();
  const std::string accounts = root + "/accounts", elsewhere = root + "/elsewhere";
  test::write_file(accounts + "/bob/Documents/cv.txt", 10);
  test::write_file(accounts + "/bob/.cache/c", 10);
  test::write_file(elsewhere + "/carol/Music/song", 10);
  test::write_text(root + "/passwd",
                   "root:x:0:0:root:/root:/bin/bash\n"
                   "bob:x:1001:1001::" + accounts + "/bob:/bin/sh\n"
                   "rooted:x:1002:1002::/:/bin/sh\n"
                   "relative:x:1003:1003::relative/home:/bin/sh\n"
                   "gone:x:1004:1004::/nonexistent:/usr/sbin/nologin\n");
  test::ScopedEnv home_env("HOME", root + "/me");
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::mount_tmpfs("/home") || !test::bind_mount(root + "/passwd", "/etc/passwd"))
      return std::string(test::kCannotMount);
    test::write_file("/home/alice/Documents/tax.pdf", 10);
    test::write_file("/home/alice/Bilder/cat.jpg", 10);
    test::write_file("/home/alice/.cache/thumb", 10);
    test::write_text("/home/alice/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    test::make_symlink(elsewhere + "/carol", "/home/carol");
    test::Failures failures;
    check_refused(failures, "/home", "alice", "/home/alice/.cache/thumb");
    check_refused(failures, "/home", "alice/Documents", "/home/alice/Documents/tax.pdf");
    check_refused(failures, "/home", "alice/Bilder", "/home/alice/Bilder/cat.jpg");
    check_refused(failures, accounts, "bob", accounts + "/bob/.cache/c");
    check_refused(failures, accounts, "bob/Documents", accounts + "/bob/Documents/cv.txt");
    check_refused(failures, elsewhere, "carol", elsewhere + "/carol/Music/song");
    check_refused(failures, elsewhere, "carol/Music", elsewhere + "/carol/Music/song");
    // Inside a home, what is no usual folder goes as it does in the profile.
    const DeleteReport cache = delete_safe("/home", "alice/.cache");
    failures.check(cache.failures.empty() && !test::path_exists("/home/alice/.cache"), "alice/.cache kept");
    const DeleteReport bobs = delete_safe(accounts, "bob/.cache");
    failures.check(bobs.failures.empty() && !test::path_exists(accounts + "/bob/.cache"), "bob/.cache kept");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << "needs root and a mount namespace of its own: " << answer;
  EXPECT_EQ(answer, "");
}

// A profile folder bind-mounted from elsewhere (an fstab bind of /data/docs on ~/Documents) is
// known by its identity at its source too: chosen there it is refused, and a delete of the
// folder holding it keeps it, and so every folder above it, with what is inside.
TEST(ProtectedPlaces, AProfileFolderBindMountedFromElsewhereIsProtectedAtItsSource) {
  test::TempDir dir;
  const std::string root = canonical_path(dir.path()).value();
  const std::string home = root + "/home", data = root + "/data";
  test::make_dirs(home + "/Documents");
  test::write_file(data + "/docs/tax.pdf", 10);
  test::write_file(data + "/old/junk", 10);
  test::ScopedEnv home_env("HOME", home);
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::bind_mount(data + "/docs", home + "/Documents")) return std::string(test::kCannotMount);
    test::Failures failures;
    check_refused(failures, data, "docs", data + "/docs/tax.pdf");
    const DeleteReport whole = delete_safe(data, "");
    failures.check(has_row(whole, data + "/docs", kProtected), "docs not refused inside data");
    failures.check(test::path_exists(data + "/docs/tax.pdf"), "docs emptied");
    failures.check(!test::path_exists(data + "/old"), "old kept");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << "needs root and a mount namespace of its own: " << answer;
  EXPECT_EQ(answer, "");
}

// The history file reached through a linked settings folder: it, SQLite's files beside it and
// every folder holding them are protected at the real place too; its other neighbours are not.
TEST(ProtectedPlaces, TheHistoryFileAndSqlitesFilesBesideItAtTheirPathAndRealPlace) {
  halvex::test::TempDir dir;
  const std::string real = dir / "dotfiles/config", linked = dir / "home/.config";
  halvex::test::make_dirs(real + "/com.halvex.app");
  halvex::test::make_dirs(dir / "home");
  halvex::test::make_symlink(real, linked);
  ProtectedLocations locations;
  protect_history_file(locations, linked + "/com.halvex.app/halvex.db");

  for (const std::string& base : {real, linked}) {
    for (const char* name : {"/com.halvex.app/halvex.db", "/com.halvex.app/halvex.db-wal",
                             "/com.halvex.app/halvex.db-shm", "/com.halvex.app/halvex.db-journal", "/com.halvex.app", ""})
      EXPECT_TRUE(is_protected(locations, base + name)) << base + name;
    EXPECT_FALSE(is_protected(locations, base + "/com.halvex.app/notes.txt")) << base;
    EXPECT_FALSE(is_protected(locations, base + "/other-app")) << base;
  }
}
