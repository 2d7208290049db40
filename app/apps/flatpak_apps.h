#pragma once
// The applications of one Flatpak installation (system-wide or the user's own), read from
// its folders: <installation>/app/<id>/current/active is the deployed version of an app.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/apps/app_catalog.h"

namespace halvex::apps {

enum class FlatpakScope { system, user };

// Every deployed application of the installation, in order of its id's bytes (id
// flatpak-system\<id> or flatpak-user\<id>, texts as read). `home` gives each app's own data
// folder (~/.var/app/<id>), its only leftover candidate. Never fails: an app whose deployed
// folder cannot be reached without leaving the app's own folder is passed over; a launcher or
// metainfo file that is not a small regular file inside the deployed folder is not read.
std::vector<UninstallEntry> read_flatpak_apps(const std::string& installation, FlatpakScope scope,
                                            const std::optional<std::string>& home);

// Flatpak's rule for application ids: at most 255 characters, at least three elements
// separated by dots, each of A-Z a-z 0-9 _ (and - in the last), none starting with a digit.
// Such an id is safe as a shell word and as a file name.
bool valid_flatpak_id(std::string_view id);

// The version of the newest release in an AppStream metainfo document: the latest by
// timestamp or date, else the first listed; nothing when there is none or it cannot be read.
std::optional<std::string> newest_release(std::string_view metainfo);

}  // namespace halvex::apps
