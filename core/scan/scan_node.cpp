#include "core/scan/scan_node.h"

#include <utility>

namespace halvex {

namespace {

// Moves every descendant of `children` into a flat list whose members have no children,
// so that their destruction never nests.
void dismantle(std::vector<ScanNode>& children) {
  std::vector<ScanNode> pending = std::move(children);
  while (!pending.empty()) {
    ScanNode last = std::move(pending.back());
    pending.pop_back();
    for (ScanNode& child : last.children) pending.push_back(std::move(child));
    last.children.clear();
  }
}

}  // namespace

ScanNode& ScanNode::operator=(ScanNode&& o) noexcept {
  if (this != &o) {
    dismantle(children);
    name = std::move(o.name);
    children = std::move(o.children);
    bytes = o.bytes;
    files = o.files;
    issue = o.issue;
    shared = std::move(o.shared);
  }
  return *this;
}

ScanNode::~ScanNode() {
  if (!children.empty()) dismantle(children);
}

}  // namespace halvex
