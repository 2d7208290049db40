#include "core/rules/rating.h"

#include <algorithm>

#include <tbb/parallel_for_each.h>

#include "core/path_key.h"
#include "core/platform/fs.h"
#include "core/text.h"

namespace halvex {

namespace {

// Whether an entry named `sibling` exists beside the folder at `folder_path` (links followed).
bool sibling_exists(const std::string& folder_path, const std::string& sibling) {
  const std::string parent = platform::parent_path(folder_path);
  if (parent.empty()) return false;
  return platform::metadata(platform::join_path(parent, sibling), /*follow_links=*/true).ok();
}

// Appends the lower-cased text of a raw folder name; plain ASCII skips the Unicode mapping.
void append_lower_name(std::string& out, std::string_view raw) {
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) {
      out += to_lower(lossy_text(raw));
      return;
    }
  for (char c : raw) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

FolderRating by_rule(const RuleSet& rules, uint16_t index, RatingSourceKind kind) {
  return FolderRating{rules.rules[index].rating, RatingSource{kind, index}};
}

}  // namespace

std::string lower_name_of(std::string_view path) {
  std::string out;
  append_lower_name(out, platform::file_name(path));
  return out;
}

void apply_rule_candidate(const RuleSet& rules, const PathSupplier& path, std::optional<uint16_t>& best,
                          uint16_t candidate) {
  const Rule& rule = rules.rules[candidate];
  // The sibling test runs even for a candidate that cannot beat the best.
  if (rule.requires_sibling && !sibling_exists(path(), *rule.requires_sibling)) return;
  if (!best || rule.rating > rules.rules[*best].rating) best = candidate;
}

std::optional<uint16_t> match_rules(const RuleSet& rules, std::string_view key, std::string_view lower_name,
                                    const PathSupplier& path) {
  std::optional<uint16_t> best;
  if (auto it = rules.by_path.find(key); it != rules.by_path.end())
    for (uint16_t candidate : it->second) apply_rule_candidate(rules, path, best, candidate);
  if (auto it = rules.by_name.find(lower_name); it != rules.by_name.end())
    for (uint16_t candidate : it->second) apply_rule_candidate(rules, path, best, candidate);
  if (!rules.globs.empty()) {
    std::vector<int> hits;
    rules.globs.matches(key, hits);
    for (int glob : hits) apply_rule_candidate(rules, path, best, rules.glob_rules[static_cast<size_t>(glob)]);
  }
  return best;
}

InheritedRating rate_from_ancestors(const RuleSet& rules, std::string_view path, const MarkMap& marks) {
  std::vector<std::string> ancestors;  // nearest first
  for (std::string p = platform::parent_path(path); !p.empty(); p = platform::parent_path(p)) ancestors.push_back(p);

  InheritedRating result;
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    const std::string& ancestor = *it;
    const std::string key = path_key_for(rules.style, ancestor);
    if (auto mark = marks.find(key); mark != marks.end()) {
      result = FolderRating{mark->second, RatingSource{RatingSourceKind::inheritedMark, 0}};
      continue;
    }
    auto supplier = [&ancestor] { return ancestor; };
    auto rule = match_rules(rules, key, lower_name_of(ancestor), supplier);
    if (rule && rules.rules[*rule].scope == RuleScope::subtree)
      result = by_rule(rules, *rule, RatingSourceKind::inheritedRule);
  }
  return result;
}

namespace {

// What rating one folder needs besides the folder itself.
struct TreeRating {
  const RuleSet& rules;
  ScanTree& tree;
  const MarkMap& marks;
  std::string_view root_name;  // the lower-cased name of the scanned folder
};

// Rates folder `id`, whose parent's key is in `key` (for the root: the root's own key), and
// leaves the folder's own key in `key`; answers what its subfolders inherit. `lower_name` is
// scratch space.
InheritedRating rate_folder(const TreeRating& r, NodeId id, const InheritedRating& inherited, std::string& key,
                            std::string& lower_name) {
  std::string_view name = r.root_name;
  if (id != 0) {
    if (key.empty() || key.back() != '/') key += '/';
    const std::string_view raw = r.tree.name(id);
    // Name rules compare lower-cased names; marks and path rules compare keys.
    lower_name.clear();
    append_lower_name(lower_name, raw);
    name = lower_name;
    if (r.rules.style == PathStyle::windows) {
      key += lower_name;
      std::replace(key.end() - static_cast<std::ptrdiff_t>(lower_name.size()), key.end(), '\\', '/');
    } else {
      key += raw;
    }
  }

  FolderRating own{Rating::warning, RatingSource{}};
  InheritedRating passed;
  std::optional<Rating> mark;
  if (auto it = r.marks.find(key); it != r.marks.end()) mark = it->second;
  if (mark) {
    own = FolderRating{*mark, RatingSource{RatingSourceKind::userMark, 0}};
    passed = FolderRating{*mark, RatingSource{RatingSourceKind::inheritedMark, 0}};
  } else if (auto rule = match_rules(r.rules, key, name, NodePathClosure(r.tree, id))) {
    own = by_rule(r.rules, *rule, RatingSourceKind::rule);
    passed = r.rules.rules[*rule].scope == RuleScope::subtree ? by_rule(r.rules, *rule, RatingSourceKind::inheritedRule)
                                                              : inherited;
  } else if (inherited) {
    own = *inherited;
    passed = inherited;
  }

  TreeNode& node = r.tree.nodes[id];
  node.own_rating = own.rating;
  node.rating_source = own.source;
  node.mark = mark ? static_cast<uint8_t>(*mark) : kNone8;
  return passed;
}

// A folder still to be rated, with its parent's key.
struct Subtree {
  std::string parent_key;
  NodeId id;
  InheritedRating inherited;
};

// Rates a folder and everything below it, depth first on one key buffer: each folder's key
// is its parent's key plus "/" and its name as keys hold it (exact, or lower-cased for
// Windows keys).
void rate_subtree(const TreeRating& r, const Subtree& top) {
  struct Frame {
    uint32_t key_len;  // length of the parent's key
    NodeId id;
    InheritedRating inherited;
  };
  std::string key = top.parent_key;
  std::string lower_name;
  std::vector<Frame> stack{Frame{static_cast<uint32_t>(key.size()), top.id, top.inherited}};
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    key.resize(frame.key_len);
    const InheritedRating passed = rate_folder(r, frame.id, frame.inherited, key, lower_name);
    // Children go on the stack last first, so they are rated in listing order.
    const TreeNode& node = r.tree.nodes[frame.id];
    const auto key_len = static_cast<uint32_t>(key.size());
    for (NodeId c = node.first_child + node.child_count; c-- > node.first_child;)
      if (!r.tree.nodes[c].removed) stack.push_back(Frame{key_len, c, passed});
  }
}

// From this many folders on, a tree is rated on every processor: a folder's rating depends
// only on its own key and on what its ancestors pass down, so subtrees are independent.
constexpr size_t kParallelFrom = 32768;
// The top levels are rated first, breadth first, until there are this many subtrees to
// share out (or this many levels were rated: a deep chain has nothing to share).
constexpr size_t kSubtreesToShare = 256;
constexpr int kSharedLevelsAtMost = 6;

}  // namespace

void rate_tree(const RuleSet& rules, ScanTree& tree, const MarkMap& marks) {
  if (tree.nodes.empty()) return;
  const std::string root_name = lower_name_of(tree.root);
  const TreeRating r{rules, tree, marks, root_name};
  Subtree root{path_key_for(rules.style, tree.root), 0, rate_from_ancestors(rules, tree.root, marks)};
  if (tree.size() < kParallelFrom) {
    rate_subtree(r, root);
    reaggregate(tree);
    return;
  }

  std::vector<Subtree> level;
  level.push_back(std::move(root));
  std::string lower_name;
  for (int depth = 0; depth < kSharedLevelsAtMost && !level.empty() && level.size() < kSubtreesToShare; ++depth) {
    std::vector<Subtree> next;
    for (Subtree& s : level) {
      std::string key = std::move(s.parent_key);
      const InheritedRating passed = rate_folder(r, s.id, s.inherited, key, lower_name);
      tree.for_each_child(s.id, [&](NodeId c) { next.push_back(Subtree{key, c, passed}); });
    }
    level = std::move(next);
  }
  tbb::parallel_for_each(level.begin(), level.end(), [&r](const Subtree& s) { rate_subtree(r, s); });
  reaggregate(tree);
}

FolderRating classify_path(const RuleSet& rules, std::string_view path, const MarkMap& marks) {
  const std::string key = path_key_for(rules.style, path);
  if (auto it = marks.find(key); it != marks.end())
    return FolderRating{it->second, RatingSource{RatingSourceKind::userMark, 0}};
  auto supplier = [path] { return std::string(path); };
  if (auto rule = match_rules(rules, key, lower_name_of(path), supplier))
    return by_rule(rules, *rule, RatingSourceKind::rule);
  if (auto inherited = rate_from_ancestors(rules, path, marks)) return *inherited;
  return FolderRating{Rating::warning, RatingSource{}};
}

}  // namespace halvex
