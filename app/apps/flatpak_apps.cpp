/*
 * Lists the apps of one Flatpak installation by walking the sorted folder names under
 * <installation>/app. An app is kept when its id passes valid_flatpak_id and its current/active
 * folder opens inside the app's folder and resolves to that same folder by path. Its name comes
 * from the exported launcher, else the id; its version comes from the newest release in the
 * metainfo document, parsed with GLib's GMarkup; its size comes from folder_size of the deployed
 * folder.
 */
#include "app/apps/flatpak_apps.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <glib.h>

#include "app/apps/desktop_entry.h"
#include "app/apps/file_text.h"
#include "app/apps/folder_size.h"
#include "core/platform/beneath.h"
#include "core/platform/folder_listing.h"
#include "core/platform/fs.h"
#include "core/text.h"

namespace halvex::apps {

namespace {

bool letter_or_underscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day is the last day of its year, and an era is a
  // 400-year span of 146097 days. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::optional<int64_t> parse_digits(std::string_view s) {
  // At most 18 digits keep v*10 plus one digit within int64_t, so the loop cannot overflow.
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Seconds since 1970 of a release: its timestamp, else the day of its date (YYYY-MM-DD, a
// time after it ignored).
std::optional<int64_t> release_time(const char* timestamp, const char* date) {
  // A timestamp that is not all digits falls through to the date instead of failing.
  if (timestamp)
    if (auto t = parse_digits(timestamp)) return t;
  if (!date) return std::nullopt;
  std::string_view d(date);
  if (d.size() < 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  auto y = parse_digits(d.substr(0, 4)), m = parse_digits(d.substr(5, 2)), day = parse_digits(d.substr(8, 2));
  if (!y || !m || !day || *m < 1 || *m > 12 || *day < 1 || *day > 31) return std::nullopt;
  return days_from_civil(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*day)) * 86400;
}

struct Release {
  std::string version;
  std::optional<int64_t> time;
};

struct MetainfoReader {
  // The names of the elements open around the parser's position: on_start pushes one and on_end
  // pops one.
  std::vector<std::string> open_elements;
  std::vector<Release> releases;
};

void on_start(GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values, gpointer data,
              GError**) {
  auto& reader = *static_cast<MetainfoReader*>(data);
  const auto& open = reader.open_elements;
  // Only the component's own releases: <component><releases><release>.
  if (std::string_view(element) == "release" && open.size() == 2 && open[0] == "component" && open[1] == "releases") {
    const char *version = nullptr, *timestamp = nullptr, *date = nullptr;
    for (size_t i = 0; names[i]; ++i) {
      std::string_view n(names[i]);
      if (n == "version") version = values[i];
      else if (n == "timestamp") timestamp = values[i];
      else if (n == "date") date = values[i];
    }
    // A release with no version or an empty one is dropped; a missing or unreadable time is kept
    // as nothing.
    if (version && *version) reader.releases.push_back({version, release_time(timestamp, date)});
  }
  // The push comes after the test, so during the test open lists only the ancestors.
  reader.open_elements.emplace_back(element);
}

void on_end(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  static_cast<MetainfoReader*>(data)->open_elements.pop_back();
}

// Reads inside a deployed app follow its own links but never one out of it.
constexpr platform::InsideLinks kInsideDeploy = platform::InsideLinks::beneath;

// The metainfo file of an app, under its current or its older name.
std::optional<std::string> read_metainfo(const platform::Fd& deploy, const std::string& id) {
  for (const char* rel : {"metainfo/%.metainfo.xml", "metainfo/%.appdata.xml", "appdata/%.appdata.xml"}) {
    std::string path = std::string("files/share/") + rel;
    // The single % in each pattern becomes the id; the first file that can be read is used, so the
    // current name wins over the older ones.
    path.replace(path.find('%'), 1, id);
    if (auto text = read_file_text(deploy, path, kInsideDeploy, kMetadataFileCap)) return text;
  }
  return std::nullopt;
}

// The deployed version of an app and its path: <app>/current/active, whose links may lead
// only to a folder inside the app's own folder (a link to "/" must not make the app "/").
struct Deploy {
  platform::Fd folder;
  std::string path;
};
std::optional<Deploy> open_deploy(const platform::Fd& apps, const std::string& apps_path, const std::string& id) {
  auto app = platform::open_dir_at(apps, id);
  if (!app) return std::nullopt;
  auto folder = platform::open_dir_inside(*app, "current/active", kInsideDeploy);
  if (!folder) return std::nullopt;
  // The path shown is the resolved one; it must name the folder just opened.
  auto path = platform::canonicalize(apps_path + "/" + id + "/current/active");
  if (!path) return std::nullopt;
  // The canonical path is compared by device and inode with the folder actually opened, so a link
  // changed between the two steps cannot make the shown path name another folder; a mismatch drops
  // the app.
  auto by_path = platform::metadata(*path, /*follow_links=*/false);
  auto opened = platform::metadata_of(*folder);
  if (!by_path || !opened || by_path->device != opened->device || by_path->inode != opened->inode)
    return std::nullopt;
  return Deploy{std::move(folder).value(), std::move(path).value()};
}

uint32_t size_in_kib(uint64_t bytes) {
  // Rounds up and clamps: 1025 bytes give 2 KiB, and a total beyond UINT32_MAX KiB shows as
  // UINT32_MAX.
  const uint64_t kib = bytes / 1024 + (bytes % 1024 != 0);
  return static_cast<uint32_t>(std::min<uint64_t>(kib, UINT32_MAX));
}

}  // namespace

bool valid_flatpak_id(std::string_view id) {
  if (id.empty() || id.size() > 255) return false;
  const size_t last_dot = id.rfind('.');
  // At least two dots means three elements; the loop below rejects an empty element, so a.b. fails
  // on its last one.
  if (std::count(id.begin(), id.end(), '.') < 2) return false;
  size_t start = 0;
  while (start <= id.size()) {
    const size_t end = std::min(id.find('.', start), id.size());
    const std::string_view element = id.substr(start, end - start);
    // Every start after the last dot is in the last element; for org.example.App-1 only App-1 may
    // hold the dash.
    const bool last = start > last_dot;  // a dash is allowed in the last element only
    if (element.empty()) return false;
    if (!letter_or_underscore(element.front()) && !(last && element.front() == '-')) return false;
    for (char c : element)
      if (!letter_or_underscore(c) && !(c >= '0' && c <= '9') && !(last && c == '-')) return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> newest_release(std::string_view metainfo) {
  MetainfoReader reader;
  GMarkupParser parser{};
  parser.start_element = on_start;
  parser.end_element = on_end;
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_IGNORE_QUALIFIED, &reader, nullptr);
  const bool parsed = g_markup_parse_context_parse(context, metainfo.data(), static_cast<gssize>(metainfo.size()),
                                                   nullptr) &&
                      g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  // A parse error anywhere discards every release collected so far.
  if (!parsed || reader.releases.empty()) return std::nullopt;

  // Releases are meant to be listed newest first; a dated one that is later wins anyway.
  const Release* newest = &reader.releases.front();
  for (const auto& r : reader.releases)
    if (r.time && (!newest->time || *r.time > *newest->time)) newest = &r;
  return newest->version;
}

std::vector<UninstallEntry> read_flatpak_apps(const std::string& installation, FlatpakScope scope,
                                              const std::optional<std::string>& home) {
  std::vector<UninstallEntry> entries;
  const std::string apps_path = installation + "/app";
  auto apps = platform::open_dir(apps_path);
  if (!apps) return entries;
  std::vector<std::string> ids;
  platform::FolderListing listing(*apps);
  platform::ListedEntry e;
  // Entries that could not be listed and anything other than a folder are skipped; sorting the
  // names puts the entries in byte order of their ids.
  while (listing.next(e))
    if (!e.error && e.kind == platform::EntryKind::folder) ids.emplace_back(e.name);
  std::sort(ids.begin(), ids.end());

  for (const auto& id : ids) {
    // The id ends up in file paths and in a shell command: only Flatpak's own spellings.
    if (!valid_flatpak_id(id)) continue;
    auto deploy = open_deploy(*apps, apps_path, id);
    if (!deploy) continue;

    const bool system = scope == FlatpakScope::system;
    UninstallEntry entry;
    entry.id = (system ? "flatpak-system\\" : "flatpak-user\\") + id;
    auto launcher = read_desktop_entry(deploy->folder, "export/share/applications/" + id + ".desktop", kInsideDeploy);
    const bool named = launcher && launcher->name && !is_blank(*launcher->name);
    // A missing launcher or a blank Name falls back to the id.
    entry.name = named ? *launcher->name : id;
    if (auto metainfo = read_metainfo(deploy->folder, id)) entry.version = newest_release(*metainfo);
    entry.estimated_size_kb = size_in_kib(folder_size(deploy->folder));
    entry.install_location = std::move(deploy->path);
    entry.uninstall_string =
        std::string("flatpak uninstall --noninteractive ") + (system ? "--system " : "--user ") + id;
    entry.programs = {"flatpak"};
    if (home) entry.data_folder = platform::join_path(*home, ".var/app/" + id);
    entry.own_data_only = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace halvex::apps
