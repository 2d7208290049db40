#pragma once
// Glob patterns over path keys, matched together as one RE2 set.
// Settings: case significant, "*", "?" and classes never match "/", no backslash escape,
// empty brace alternatives dropped, "**" as a whole component spans components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace re2 {
class RE2;
}

namespace halvex {

// The anchored regular expression of one glob, or the compiler's message
// ("error parsing glob '<pattern>': <what>").
Result<std::string, std::string> glob_to_regex(std::string_view pattern);

class GlobSet {
 public:
  GlobSet();
  GlobSet(GlobSet&&) noexcept;
  GlobSet& operator=(GlobSet&&) noexcept;
  ~GlobSet();

  // Adds a pattern; its number is the count of patterns added before it.
  Result<size_t, std::string> add(std::string_view pattern);
  // Compiles the set; call once after the last add and before matching.
  Result<Unit, std::string> build();

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The numbers of every pattern that matches the whole key, ascending.
  void matches(std::string_view key, std::vector<int>& out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t count_ = 0;
};

}  // namespace halvex
