/*
 * Parses a launcher's text line by line into a DesktopEntry, keeping only the first Name, Type,
 * NoDisplay and Hidden found in the "[Desktop Entry]" group. read_desktop_entry reads the file
 * through read_file_text under the metadata cap and hands the text to the parser.
 */
#include "app/apps/desktop_entry.h"

#include "app/apps/file_text.h"

namespace halvex::apps {

namespace {

// Trailing carriage returns are stripped too, so a file with CRLF line endings gives the same keys
// and values as one with plain line endings.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The escapes of string values: \s \n \t \r and \\; any other backslash stays as it is.
std::string unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash as the last character has nothing to escape and is copied as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape such as \q copies only the backslash and skips the ++i, so the q is read
      // on the next pass and both characters stay.
      default: out += value[i]; continue;
    }
    ++i;
  }
  return out;
}

}  // namespace

DesktopEntry parse_desktop_entry(std::string_view text) {
  DesktopEntry entry;
  bool in_entry_group = false;
  bool seen_name = false, seen_type = false, seen_no_display = false, seen_hidden = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trim_spaces(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other header, such as an action group, turns reading off until the main group appears
      // again; a repeated main group is read again, but the seen flags keep the first values.
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry_group) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_spaces(line.substr(0, eq));
    const std::string_view value = trim_spaces(line.substr(eq + 1));
    if (key == "Name" && !seen_name) {
      seen_name = true;
      entry.name = unescape(value);
    } else if (key == "Type" && !seen_type) {
      seen_type = true;
      entry.type = std::string(value);
    } else if (key == "NoDisplay" && !seen_no_display) {
      seen_no_display = true;
      // Only the exact text true counts; True or 1 leave the flag false.
      entry.no_display = value == "true";
    } else if (key == "Hidden" && !seen_hidden) {
      seen_hidden = true;
      entry.hidden = value == "true";
    }
  }
  return entry;
}

std::optional<DesktopEntry> read_desktop_entry(const platform::Fd& folder, std::string_view relative,
                                               platform::InsideLinks links) {
  auto text = read_file_text(folder, relative, links, kMetadataFileCap);
  if (!text) return std::nullopt;
  return parse_desktop_entry(*text);
}

}  // namespace halvex::apps
