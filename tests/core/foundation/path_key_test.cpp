/*
 * Tests the path keys used to compare folders. windows_path_key folds case and separators so that
 * different spellings of one Windows path meet, while path_key only strips trailing separators and
 * keeps every byte. Further cases cover is_plain_file_name, lossy_text's replacement of invalid
 * UTF-8, and canonical_path's link resolution and error reporting.
 */
#include <gtest/gtest.h>

#include "core/path_key.h"
#include "core/platform/fs.h"
#include "core/text.h"
#include "support/temp_dir.h"

using namespace halvex;

TEST(WindowsPathKey, Table) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {
      {"", ""},
      {"C:\\", "c:/"},
      {"C:\\Users\\Ann\\", "c:/users/ann"},
      {"C:/Users/Ann", "c:/users/ann"},
      {"\\\\?\\C:\\Temp", "c:/temp"},
      {"\\\\?\\UNC\\srv\\Share\\", "//srv/share"},
      {"\\\\?\\unc\\srv\\x", "unc/srv/x"},
      {"\\\\?\\", ""},
      {"\\\\?\\UNC\\", "/"},
      {"c://", "c:/"},
      {"/", "/"},
      {"//", "/"},
      {"C:", "c:"},
      {"/home/Ann/./x/../Y/", "/home/ann/./x/../y"},
      {"\\\\.\\PhysicalDrive0", "//./physicaldrive0"},
      // Full mapping: one character may become several.
      {"/\xC4\xB0stanbul", "/i\xCC\x87stanbul"},
      // Final sigma: after a Greek letter at the end of a name, otherwise the medial form.
      {"/\xCE\x9F\xCE\xA3/x", "/\xCE\xBF\xCF\x82/x"},
      {"/\xCE\x9F\xCE\xA3\xCE\x91", "/\xCE\xBF\xCF\x83\xCE\xB1"},
      {"/\xCE\xA3", "/\xCF\x83"},
      {"/STRASSE/\xC3\x84", "/strasse/\xC3\xA4"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_path_key(c.path), c.key) << "path: " << c.path;
}

TEST(WindowsPathKey, SpellingsOfOneFolderMeetButRelativeDoesNot) {
  EXPECT_EQ(windows_path_key("C:\\Data\\Sub"), windows_path_key("c:/data/sub/"));
  // A relative key is not anchored anywhere, so it never equals the key of an absolute path that
  // ends in the same components.
  EXPECT_NE(windows_path_key("data/sub"), windows_path_key("/home/x/data/sub"));
  // The key of an invalid name is taken from its lossy text.
  EXPECT_EQ(windows_path_key("/A\xFF"), "/a\xEF\xBF\xBD");
}

TEST(PathKey, ExactBytesWithoutTrailingSeparators) {
  struct Case {
    std::string path;
    std::string key;
  };
  // Only trailing slashes are removed, down to a single root slash; case, backslashes, dot
  // components and invalid bytes are kept exactly.
  const Case cases[] = {
      {"", ""},
      {"/", "/"},
      {"//", "/"},
      {"/home/Ann/", "/home/Ann"},
      {"/t/Build///", "/t/Build"},
      {"/t/a\\b\\", "/t/a\\b\\"},
      {"C:", "C:"},
      {"/x/\xC4\xB0", "/x/\xC4\xB0"},
      {"/x/bad\xFF", "/x/bad\xFF"},
      {"rel/./x/../Y", "rel/./x/../Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_key(c.path), c.key) << "path: " << c.path;
}

TEST(PathKey, DifferentPathsNeverShareAKey) {
  // Each pair differs only in a way that windows_path_key or lossy text would blur, so path_key
  // must keep them apart.
  const std::pair<std::string, std::string> pairs[] = {
      {"/t/Build", "/t/build"},
      {"/t/a\\b", "/t/a/b"},
      {"/t/CaseDir", "/t/casedir"},
      {"/t/x\xFF", "/t/x\xFE"},          // both shown as x followed by U+FFFD
      {"/t/x\xFF", "/t/x\xEF\xBF\xBD"},  // and a name really holding U+FFFD
      {"/t/\xCE\xA3", "/t/\xCF\x83"},
  };
  for (const auto& [a, b] : pairs) EXPECT_NE(path_key(a), path_key(b)) << a << " / " << b;
}

TEST(PlainFileName, OneEntryOfTheFolderAndNothingElse) {
  // A plain name is non-empty, is neither . nor .., and holds no slash and no NUL byte; anything
  // else passes, even a lone space or three dots.
  const std::pair<std::string, bool> cases[] = {
      {"report.pdf", true},
      {"a\\b.txt", true},  // a backslash is an ordinary character of a Linux name
      {"\\", true},
      {".hidden", true},
      {"...", true},
      {"..x", true},
      {"bad\xFF", true},
      {" ", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {"name/", false},
      {std::string("a\0b", 3), false},
      {std::string("\0", 1), false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(is_plain_file_name(name), plain) << "name: " << name;
}

TEST(LossyText, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(lossy_text("plain"), "plain");
  EXPECT_EQ(lossy_text("caf\xC3\xA9"), "caf\xC3\xA9");
  // The literal is split after \xFF because otherwise the hex escape would swallow the following
  // b.
  EXPECT_EQ(lossy_text("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated sequence is one replacement; a lone continuation byte another.
  EXPECT_EQ(lossy_text("\xE2\x82" "x\x80"), "\xEF\xBF\xBD" "x\xEF\xBF\xBD");
  // An encoded surrogate half is not valid UTF-8.
  EXPECT_EQ(lossy_text("\xED\xA0\x80").find("\xEF\xBF\xBD"), 0u);
}

// A trailing slash and a symlink along the way both resolve, so both spellings yield the same
// absolute path. A missing target yields an OsError that carries the errno, its kind and the
// system message with the code appended.
TEST(CanonicalPath, ResolvesLinksAndPassesErrorsThrough) {
  test::TempDir dir;
  test::make_dirs(dir / "real/inner");
  test::make_symlink(dir / "real", dir / "link");
  auto real = canonical_path(dir / "real/inner");
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->front(), '/');
  auto via_link = canonical_path(dir / "link/inner/");
  ASSERT_TRUE(via_link.ok());
  EXPECT_EQ(*via_link, *real);

  auto missing = canonical_path(dir / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_EQ(missing.error().kind(), platform::ErrorKind::notFound);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
}

TEST(CanonicalPath, KeepsInvalidUtf8BytesUnchanged) {
  test::TempDir dir;
  std::string odd = dir / "Odd\xFFName";
  test::make_dirs(odd);
  auto c = canonical_path(odd);
  ASSERT_TRUE(c.ok());
  // The bytes of an invalid UTF-8 name survive canonicalisation untouched instead of being
  // replaced as lossy_text would do.
  EXPECT_EQ(platform::file_name(*c), "Odd\xFFName");
}
