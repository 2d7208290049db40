#pragma once
// The Debian packages that a user would call installed programs: installed packages that
// ship a visible launcher, read from dpkg's own database files (no dpkg process).
#include <string>
#include <string_view>
#include <vector>

#include "app/apps/app_catalog.h"

namespace halvex::apps {

// Reads <system_root>/var/lib/dpkg/status once and the file lists of installed packages,
// then the launchers they own under <system_root>/usr/share/applications, links resolved
// inside <system_root>. One entry per package (id deb\<package>, named after its first
// visible launcher, texts as read), in order of the ids' bytes. Never fails: anything
// unreadable, any file that is not a regular one and any file too large to be what it should
// be is passed over.
std::vector<UninstallEntry> read_dpkg_packages(const std::string& system_root);

// dpkg's rule for package names: at least two characters of a-z 0-9 + - ., starting with a
// letter or digit. Such a name is safe as a shell word and as a file name.
bool valid_package_name(std::string_view name);
// Architecture names: a-z 0-9 and -, starting with a letter or digit.
bool valid_architecture(std::string_view arch);

}  // namespace halvex::apps
