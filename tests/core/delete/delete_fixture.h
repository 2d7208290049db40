#pragma once
// Shared helpers of the deletion tests: a deletion context that records progress, a small
// independent folder scanner that builds a ScanTree from disk, and file-system probes.
#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/delete/delete_context.h"
#include "core/delete/protected_locations.h"
#include "core/platform/fs.h"
#include "core/tree/scan_tree.h"
#include "core/types.h"
#include "support/tree_builder.h"

namespace halvex::test {

namespace fs = std::filesystem;

// The Linux lists for a profile that the tests never touch.
inline ProtectedLocations test_locations() { return protected_locations_for("/home/tester"); }

struct Deleting {
  ProtectedLocations locations = test_locations();
  std::atomic<bool> cancel{false};
  std::vector<DeleteProgress> progress;
  std::function<void(const DeleteProgress&)> on_progress;  // runs after recording

  DeleteContext context() {
    return DeleteContext{locations, cancel, [this](DeleteProgress p) {
                           progress.push_back(p);
                           if (on_progress) on_progress(progress.back());
                         }};
  }
};

inline size_t entry_count(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

inline void make_read_only(const std::string& path) { fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); }

// Builds the tree of `root` as the walk would: breadth-first ids, children in name order,
// own files and their size on disk per folder (links 0 bytes), each folder's identity; every
// folder rated Safe.
inline ScanTree scan_folder(const std::string& root) {
  struct Pending {
    fs::path path;
    NodeId parent;
    std::string name;
  };
  ScanTree tree;
  tree.root = root;
  struct stat root_st {};
  ::lstat(root.c_str(), &root_st);
  tree.root_identity = FileIdentity{static_cast<uint64_t>(root_st.st_dev), static_cast<uint64_t>(root_st.st_ino)};
  std::deque<Pending> queue{{root, kNoNode, ""}};
  while (!queue.empty()) {
    Pending item = std::move(queue.front());
    queue.pop_front();
    const NodeId id = tree.size();
    TreeNode& node = tree.nodes.emplace_back();
    node.name_offset = tree.names.size();
    node.name_len = static_cast<uint16_t>(item.name.size());
    tree.names += item.name;
    node.parent = item.parent;
    struct stat folder_st {};
    ::lstat(item.path.c_str(), &folder_st);
    node.inode = static_cast<uint64_t>(folder_st.st_ino);
    std::vector<std::string> subfolders;
    for (const auto& e : fs::directory_iterator(item.path)) {
      const auto st = e.symlink_status();
      if (fs::is_directory(st)) {
        subfolders.push_back(e.path().filename().string());
        continue;
      }
      ++node.own_files;
      if (!fs::is_symlink(st)) {
        struct stat raw {};
        ::lstat(e.path().c_str(), &raw);
        node.own_bytes += static_cast<uint64_t>(raw.st_blocks) * 512;
      }
    }
    std::sort(subfolders.begin(), subfolders.end());
    // The queued folders take the next ids, so this folder's children follow them.
    node.first_child = id + 1 + static_cast<NodeId>(queue.size());
    node.child_count = static_cast<uint32_t>(subfolders.size());
    node.own_rating = Rating::safe;
    for (const std::string& s : subfolders) queue.push_back({item.path / s, id, s});
  }
  reaggregate(tree);
  return tree;
}

// The folder at `rel` ("a/b"); a test that names a folder its tree lacks stops here.
inline NodeId node_of(const ScanTree& tree, const std::string& rel) {
  const NodeId id = find_node(tree, rel);
  if (id == kNoNode) throw std::runtime_error("no node " + rel);
  return id;
}

inline void rate(ScanTree& tree, const std::string& rel, Rating rating) { rate(tree, node_of(tree, rel), rating); }

}  // namespace halvex::test
