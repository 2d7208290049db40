#include "core/path_key.h"

#include <algorithm>

#include "core/platform/fs.h"
#include "core/text.h"

namespace halvex {

namespace {
constexpr std::string_view kVerbatimUnc = "\\\\?\\UNC\\";
constexpr std::string_view kVerbatim = "\\\\?\\";

// Removes a Windows verbatim prefix from text, keeping a UNC share's leading "\\".
// Returns false when the text had no prefix.
bool strip_verbatim(std::string& text) {
  if (text.size() >= kVerbatimUnc.size() && text.starts_with(kVerbatimUnc)) {
    text.replace(0, kVerbatimUnc.size(), "\\\\");
    return true;
  }
  if (text.size() >= kVerbatim.size() && text.starts_with(kVerbatim)) {
    text.erase(0, kVerbatim.size());
    return true;
  }
  return false;
}
}  // namespace

std::string path_key(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string windows_path_key(std::string_view path) {
  std::string text = lossy_text(path);
  // The UNC form is rewritten first; the plain prefix is then dropped from whatever remains.
  if (text.size() >= kVerbatimUnc.size() && text.starts_with(kVerbatimUnc))
    text.replace(0, kVerbatimUnc.size(), "\\\\");
  if (text.size() >= kVerbatim.size() && text.starts_with(kVerbatim)) text.erase(0, kVerbatim.size());
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string key = to_lower(text);
  while (key.size() > 1 && key.back() == '/' && !key.ends_with(":/")) key.pop_back();
  return key;
}

Result<std::string, platform::OsError> canonical_path(const std::string& path) {
  auto resolved = platform::canonicalize(path);
  if (!resolved) return err(resolved.error());
  std::string text = lossy_text(*resolved);
  if (strip_verbatim(text)) return text;
  return std::move(resolved).value();
}

}  // namespace halvex
