#pragma once
// A fake system in a temporary folder: dpkg's database, launchers, Flatpak installations and
// a home folder, read through a PackageCatalog pointed at it.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/apps/package_catalog.h"
#include "support/temp_dir.h"

namespace halvex::test {

// A named pipe with no writer: opening it for reading waits forever unless told not to.
inline void make_fifo(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::remove(path);
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
}

// Puts a link to `target` in place of whatever is at `link`.
inline void relink(const std::string& target, const std::string& link) {
  std::filesystem::remove(link);
  make_symlink(target, link);
}

struct FakeSystem {
  TempDir dir;
  std::string root = dir / "root";
  std::string home = dir / "home";
  std::string user_data = home + "/.local/share";
  std::string status;

  FakeSystem() { make_dirs(root + "/var/lib/dpkg/info"); }

  apps::PackageCatalog catalog() const { return apps::PackageCatalog({root, user_data, home}); }

  // One record of dpkg's status file, and the package's file list.
  void package(const std::string& name, const std::string& fields, const std::vector<std::string>& files,
               const std::string& list_name = "") {
    status += "Package: " + name + "\n" + fields + "\n\n";
    write_text(root + "/var/lib/dpkg/status", status);
    std::string list = "/.\n/usr\n/usr/share\n";
    for (const auto& f : files) list += f + "\n";
    write_text(root + "/var/lib/dpkg/info/" + (list_name.empty() ? name : list_name) + ".list", list);
  }
  void launcher(const std::string& file, const std::string& name, const std::string& extra = "") {
    write_text(root + "/usr/share/applications/" + file,
               "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=x\n" + extra);
  }
  // An installed package whose one launcher, <package>.desktop, shows the app as `name`.
  void app_package(const std::string& package_name, const std::string& name, const std::string& version = "1") {
    package(package_name, "Status: install ok installed\nVersion: " + version,
            {"/usr/share/applications/" + package_name + ".desktop"});
    launcher(package_name + ".desktop", name);
  }
  // A deployed Flatpak app: <installation>/app/<id>/current -> x86_64/stable, active -> the commit.
  std::string flatpak(const std::string& installation, const std::string& id, const std::string& launcher_name = "",
                      const std::string& metainfo = "") {
    const std::string app = installation + "/app/" + id;
    const std::string deploy = app + "/x86_64/stable/0123abcd";
    write_file(deploy + "/files/bin/tool", 5000);
    make_symlink("0123abcd", app + "/x86_64/stable/active");
    make_symlink("x86_64/stable", app + "/current");
    if (!launcher_name.empty())
      write_text(deploy + "/export/share/applications/" + id + ".desktop",
                 "[Desktop Entry]\nType=Application\nName=" + launcher_name + "\n");
    if (!metainfo.empty()) write_text(deploy + "/files/share/metainfo/" + id + ".metainfo.xml", metainfo);
    return deploy;
  }
  std::string system_flatpak() const { return root + "/var/lib/flatpak"; }
  std::string user_flatpak() const { return user_data + "/flatpak"; }
};

}  // namespace halvex::test
