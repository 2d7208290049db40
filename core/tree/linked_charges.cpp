/*
 * Builds and maintains the tree's record of multi-named files, then moves byte charges between
 * folders as names are deleted. charge_linked_files sorts the names by (device, inode), so `files`
 * is ordered for the binary search in find. forget_linked_name only blanks a name's folder to
 * kNoNode; settle_linked_charges then moves the bytes. Afterwards the caller re-sums the tree.
 */
#include "core/tree/linked_charges.h"

#include <algorithm>
#include <tuple>

namespace halvex {

uint64_t charge_linked_files(ScanTree& tree, std::vector<LinkedNameMet> met) {
  // Stable: the names of one file keep the scan's order.
  std::stable_sort(met.begin(), met.end(), [](const LinkedNameMet& a, const LinkedNameMet& b) {
    // This ordering is what lets LinkedFiles::find binary-search `files`.
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  LinkedFiles& linked = tree.linked;
  linked.files.clear();
  linked.folders.clear();
  linked.folders.reserve(met.size());
  uint64_t repeated = 0;
  for (const LinkedNameMet& name : met) {
    // Names of one file are adjacent after the sort, so a change of (device, inode) from the last
    // entry starts a new file.
    const bool first = linked.files.empty() || linked.files.back().device != name.device ||
                       linked.files.back().inode != name.inode;
    if (first) {
      // The fields after `bytes` are first_name (the next slot in `folders`), name_count (counted
      // up below) and charged (this first name's folder). For example, names in folders 4, 7, 7 of
      // a 100-byte file take 200 off folder 7 and leave it charged to 4.
      linked.files.push_back(LinkedFile{name.device, name.inode, name.bytes,
                                        static_cast<uint32_t>(linked.folders.size()), 0, name.folder});
    } else {
      // take_off stops at zero, so own bytes never wrap below zero.
      take_off(tree.nodes[name.folder].own_bytes, name.bytes);
      repeated += name.bytes;
    }
    ++linked.files.back().name_count;
    linked.folders.push_back(name.folder);
  }
  linked.files.shrink_to_fit();
  return repeated;
}

bool forget_linked_name(ScanTree& tree, uint32_t folder, uint64_t device, uint64_t inode) {
  const LinkedFile* file = tree.linked.find(device, inode);
  if (!file) return false;
  auto begin = tree.linked.folders.begin() + file->first_name;
  // When two names share a folder, the first call blanks one slot and a second call finds the
  // other.
  auto it = std::find(begin, begin + file->name_count, folder);
  if (it == begin + file->name_count) return false;
  *it = kNoNode;
  return true;
}

void settle_linked_charges(ScanTree& tree) {
  for (LinkedFile& file : tree.linked.files) {
    const auto begin = tree.linked.folders.begin() + file.first_name;
    const auto end = begin + file.name_count;
    // The charge goes to the first name that is neither forgotten nor in a removed folder, in scan
    // order.
    const auto next = std::find_if(begin, end, [&](uint32_t f) { return f != kNoNode && !tree.nodes[f].removed; });
    const NodeId charged = next == end ? kNoNode : *next;
    // When the charge already sits there, no counts change.
    if (charged == file.charged) continue;
    if (file.charged != kNoNode) take_off(tree.nodes[file.charged].own_bytes, file.bytes);
    if (charged != kNoNode) tree.nodes[charged].own_bytes += file.bytes;
    file.charged = charged;
  }
}

std::vector<LinkedName> linked_names_in(const ScanTree& tree, uint32_t id) {
  std::vector<LinkedName> out;
  for (const LinkedFile& file : tree.linked.files) {
    const auto begin = tree.linked.folders.begin() + file.first_name;
    // This is a linear pass over every linked file. Results follow `files`, so they come out in
    // (device, inode) order.
    if (std::find(begin, begin + file.name_count, id) != begin + file.name_count)
      out.push_back(LinkedName{file.device, file.inode, file.charged == id});
  }
  return out;
}

}  // namespace halvex
