/*
 * Runs a test body in a forked child that, when started as root, drops to the nobody account
 * first, and reports the body's return value as the child's exit status. hand_to_unprivileged
 * chowns a test tree to nobody so that only the permission bits the test sets decide access.
 */
#include "support/unprivileged.h"

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvex::test {

namespace {
bool nobody_ids(uid_t& uid, gid_t& gid) {
  const struct passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) return false;
  uid = pw->pw_uid;
  gid = pw->pw_gid;
  return true;
}
}  // namespace

int run_unprivileged(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0) {
      uid_t uid;
      gid_t gid;
      // Groups are cleared and the gid set before the uid, because after setuid the child can no
      // longer change them; any failure exits with 125.
      if (!nobody_ids(uid, gid) || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        ::_exit(125);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  // The exit status keeps only the low 8 bits of the body's return value; a child ended by a
  // signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void hand_to_unprivileged(const std::string& path) {
  if (::geteuid() != 0) return;
  uid_t uid;
  gid_t gid;
  if (!nobody_ids(uid, gid)) return;
  // The temporary folder's own parents must be searchable by nobody (/tmp is).
  ::chown(path.c_str(), uid, gid);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    ::lchown(it->path().c_str(), uid, gid);
}

}  // namespace halvex::test
