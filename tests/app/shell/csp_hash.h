#pragma once
// An independent computation of a script's policy source, 'sha256-<base64>', to check the
// hashes that the build-time embedding put into the policy.
#include <string>

#include <glib.h>

namespace halvex::shell::test {

inline std::string csp_sha256(const std::string& bytes) {
  guint8 digest[32];
  gsize length = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

}  // namespace halvex::shell::test
